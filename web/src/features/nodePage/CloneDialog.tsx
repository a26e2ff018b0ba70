// The copy of a node on its Daemon: name, session, secrets and work folder,
// then the Hub's answer (a demonstration where the Hub has no clone_node).
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { peekCachedHubNodeNames } from "#/hub/nodes/cache";
import { cloneDraft, cloneNode, interpretCloneReply, suggestCloneName, type CloneResult, type CloneWorkdirPolicy } from "#/hub/nodeClone";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Modal } from "#/ui/Modal";
import { Button, inputStyle, Notice } from "./ui";
import "./texts";

export interface CloneDialogProps {
  cfg: HubConfig;
  alias: string;
  nodeId: string;
  daemonNodeId: string;
  workdir: string;
  onClose(): void;
}

export function CloneDialog({ cfg, alias, nodeId, daemonNodeId, workdir, onClose }: CloneDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const taken = peekCachedHubNodeNames(cfg);
  const [name, setName] = useState(() => suggestCloneName(alias, taken));
  const [copySession, setCopySession] = useState(true);
  const [copySecrets, setCopySecrets] = useState(true);
  const [policy, setPolicy] = useState<CloneWorkdirPolicy>("new_empty");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<CloneResult | null>(null);
  const source = { node_id: nodeId, alias, daemon_node_id: daemonNodeId };

  const submit = async () => {
    const draft = cloneDraft(source, { name, copySession, copySecrets, workdirPolicy: policy }, taken);
    if (!draft.ok) return setError(draft.error);
    setError(null);
    setBusy(true);
    const outcome = await cloneNode(cfg, draft.request);
    setBusy(false);
    const r = interpretCloneReply(outcome, draft.request);
    if (!r.ok && !("demo" in r)) return setError(r.text ?? r.error);
    setResult(r);
  };
  const check = (label: string, hint: string, value: boolean, set: (v: boolean) => void) => (
    <label style={{ display: "flex", gap: 8, alignItems: "flex-start", fontSize: 13, color: c.text }}>
      <input type="checkbox" checked={value} onChange={(e) => set(e.target.checked)} style={{ marginTop: 3 }} />
      <span>
        {label}
        <span style={{ display: "block", fontSize: 11.5, color: c.textMuted, lineHeight: 1.5 }}>{hint}</span>
      </span>
    </label>
  );
  return (
    <Modal label={t("nodePage.clone.open")} onClose={onClose} width={520} testId="node-clone-dialog">
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        <h3 style={{ margin: 0, fontSize: 15 }}>
          {t("nodePage.clone.open")}
          {result && "demo" in result ? <span style={{ marginLeft: 8, fontSize: 11, padding: "1px 7px", borderRadius: 6, color: c.blocked, background: `color-mix(in srgb, ${c.blocked} 12%, transparent)` }}>{t("nodePage.clone.demoBadge")}</span> : null}
        </h3>
        {result ? (
          <>
            <Notice tone={result.ok ? "success" : "warning"}>{result.ok ? result.notice : "demo" in result ? result.error : ""}</Notice>
            <div style={{ display: "flex", justifyContent: "flex-end" }}>
              <Button kind="primary" onClick={onClose}>
                {t("nodePage.clone.ok")}
              </Button>
            </div>
          </>
        ) : (
          <>
            <div style={{ fontSize: 12.5, color: c.textSecondary, lineHeight: 1.55 }}>{t("nodePage.clone.intro")}</div>
            <div style={{ fontSize: 12, color: c.textMuted }}>{t("nodePage.clone.hubOnly")}</div>
            <div style={{ fontSize: 12.5, color: c.textSecondary }}>{t("nodePage.clone.source", { name: alias })}</div>
            <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
              {t("nodePage.clone.name")}
              <input data-testid="node-clone-name" value={name} onChange={(e) => setName(e.target.value)} style={inputStyle()} />
            </label>
            {check(t("nodePage.clone.copySession"), t("nodePage.clone.copySessionHint"), copySession, setCopySession)}
            {check(t("nodePage.clone.copySecrets"), t("nodePage.clone.copySecretsHint"), copySecrets, setCopySecrets)}
            <fieldset style={{ border: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 6 }}>
              <legend style={{ fontSize: 12.5, color: c.textSecondary, marginBottom: 4 }}>{t("nodePage.clone.workdir")}</legend>
              {(["new_empty", "share_source"] as const).map((p) => (
                <label key={p} style={{ display: "flex", gap: 8, alignItems: "flex-start", fontSize: 13, color: c.text }}>
                  <input type="radio" name="clone-workdir" checked={policy === p} onChange={() => setPolicy(p)} style={{ marginTop: 3 }} />
                  <span>
                    {t(p === "new_empty" ? "nodePage.clone.newEmpty" : "nodePage.clone.share")}
                    <span style={{ display: "block", fontSize: 11.5, color: c.textMuted, lineHeight: 1.5 }}>{t(p === "new_empty" ? "nodePage.clone.newEmptyHint" : "nodePage.clone.shareHint")}</span>
                  </span>
                </label>
              ))}
            </fieldset>
            {policy === "share_source" ? (
              <Notice tone="warning">
                {t("nodePage.clone.shareWarn", { alias, path: workdir || "—" })}
                {"\n"}
                {t("nodePage.clone.shareWarn2")}
              </Notice>
            ) : null}
            <ul style={{ margin: 0, paddingLeft: 18, fontSize: 11.5, color: c.textMuted, lineHeight: 1.6 }}>
              <li>{t("nodePage.clone.note1")}</li>
              <li>{t("nodePage.clone.note2")}</li>
              <li>{t("nodePage.clone.note3")}</li>
            </ul>
            {error ? <Notice tone="error">{error}</Notice> : null}
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
              <Button onClick={onClose}>{t("nodePage.clone.cancel")}</Button>
              <Button kind="primary" disabled={busy} onClick={() => void submit()}>
                {t(busy ? "nodePage.clone.submitting" : "nodePage.clone.submit")}
              </Button>
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}
