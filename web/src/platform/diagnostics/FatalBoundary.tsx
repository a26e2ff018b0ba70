import { Component, Fragment, type ErrorInfo, type ReactNode } from "react";
import { t } from "#/i18n/translate";
import { recordFatal } from "./fatalReport";

interface Props {
  children: ReactNode;
}

// Around each window's account view: a drawing error is recorded and replaced
// by a notice whose button draws the content again from scratch.
export class FatalBoundary extends Component<Props, { failed: boolean; generation: number }> {
  state = { failed: false, generation: 0 };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    recordFatal(error, "boundary", info.componentStack ?? undefined);
  }

  render() {
    if (!this.state.failed) return <Fragment key={this.state.generation}>{this.props.children}</Fragment>;
    return (
      <div role="alert" className="ravo-fatal">
        <h2>{t("fatal.title")}</h2>
        <p>{t("fatal.body")}</p>
        <button type="button" onClick={() => this.setState((s) => ({ failed: false, generation: s.generation + 1 }))}>
          {t("fatal.reload")}
        </button>
      </div>
    );
  }
}
