// Shown instead of the empty state while the account's scope has no
// agents: where a first message travels, in three steps.
import { Fragment } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Icon, type IconName } from "./icons";
import "./texts";

const STEPS: ReadonlyArray<{ key: string; icon: IconName }> = [
  { key: "setup.flowClient", icon: "phone" },
  { key: "setup.flowHub", icon: "hub" },
  { key: "setup.flowAgent", icon: "computer" },
];

export function FirstMessageRoute() {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <section
      data-testid="first-message-route"
      style={{ flex: 1, display: "flex", flexDirection: "column", alignItems: "center", justifyContent: "center", gap: 28, padding: 32, fontFamily: UI_FONT_FAMILY }}
    >
      <h2 style={{ margin: 0, color: c.text, fontSize: 18, fontWeight: 600 }}>{t("setup.flowTitle")}</h2>
      <ol style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", alignItems: "flex-start", maxWidth: 720, width: "100%" }}>
        {STEPS.map((step, i) => (
          <Fragment key={step.key}>
            {i > 0 ? <li aria-hidden style={{ flex: "0 1 48px", minWidth: 16, height: 2, marginTop: 27, background: c.border, borderRadius: 1 }} /> : null}
            <li data-testid="first-message-step" style={{ flex: "1 1 0", minWidth: 0, display: "flex", flexDirection: "column", alignItems: "center", gap: 8, textAlign: "center" }}>
              <span
                style={{
                  width: 56,
                  height: 56,
                  borderRadius: 16,
                  display: "grid",
                  placeItems: "center",
                  color: c.accent,
                  background: `color-mix(in srgb, ${c.accent} 12%, ${c.card})`,
                  border: `1px solid color-mix(in srgb, ${c.accent} 25%, ${c.border})`,
                }}
              >
                <Icon name={step.icon} size={26} />
              </span>
              <span style={{ color: c.text, fontSize: 14, fontWeight: 600, marginTop: 4 }}>{t(step.key)}</span>
              <span style={{ color: c.textSecondary, fontSize: 12.5, lineHeight: 1.6, maxWidth: 230 }}>{t(`${step.key}Hint`)}</span>
            </li>
          </Fragment>
        ))}
      </ol>
    </section>
  );
}
