// The node's picture in the overview: a preset from the page's pool or an
// outside address, stored on the Hub so every device shows the same one.
import { useState } from "react";
import { putNodeAvatar } from "#/hub/access";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes, type HubNode } from "#/hub/nodes/cache";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AvatarImage } from "#/features/avatar/AvatarImage";
import { POOL_FILES, poolFileOf, poolPath } from "#/features/avatar/pool";
import { avatarSource } from "#/features/avatar/source";
import "#/features/avatar/texts";
import { nodeAvatarToSend, urlFieldText, type AvatarChoice } from "./avatarRules";
import { Button, Card, inputStyle, Notice } from "./ui";
import "./texts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function NodeAvatarCard({ cfg, alias, nodeId, node, readOnly }: { cfg: HubConfig; alias: string; nodeId: string; node: HubNode | null; readOnly: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const stored = text(node?.avatar_url) || null;
  // What a save stored, shown until the node read again brings it (or newer).
  const [echo, setEcho] = useState<{ over: string | null; value: string | null } | null>(null);
  const current = echo && echo.over === stored ? echo.value : stored;
  const [preset, setPreset] = useState<string | null>(null);
  const [url, setUrl] = useState(() => urlFieldText(stored));
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const registered = node !== null && !!nodeId;
  const disabled = !registered || readOnly || saving;
  const pickedFile = preset ?? (current ? poolFileOf(current) : null);

  const save = async (choice: AvatarChoice) => {
    const send = nodeAvatarToSend(choice);
    if (!send.ok) return setResult({ ok: false, text: t(send.problem === "preset" ? "nodePage.avatar.failed" : `avatar.url.${send.problem}`) });
    setSaving(true);
    setResult(null);
    const answer = await putNodeAvatar(cfg, nodeId, send.value);
    setSaving(false);
    if (!answer.ok) return setResult({ ok: false, text: ("reason" in answer && typeof answer.reason === "string" && answer.reason) || answer.error || t("nodePage.avatar.failed") });
    setEcho({ over: stored, value: answer.avatar_url });
    setPreset(null);
    setUrl(urlFieldText(answer.avatar_url));
    setResult({ ok: true, text: t("nodePage.avatar.saved") });
    // Every row and chat header shows the node's picture from the light list.
    void fetchHubNodes(cfg, { light: true }).catch(() => {});
  };

  return (
    <Card title={t("nodePage.avatar.title")} testId="node-avatar">
      <div style={{ display: "flex", gap: 14, alignItems: "flex-start" }}>
        <AvatarImage cfg={cfg} source={avatarSource(current, alias)} name={alias} size={56} testId="node-avatar-current" />
        <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 10 }}>
          <div style={{ fontSize: 12, color: c.textMuted, lineHeight: 1.5 }}>{t(registered ? "nodePage.avatar.hint" : "nodePage.avatar.unregistered")}</div>
          <div role="group" aria-label={t("avatar.presets")} style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
            {POOL_FILES.map((file, i) => {
              const on = file === pickedFile;
              return (
                <button
                  key={file}
                  type="button"
                  data-testid={`node-avatar-preset-${i + 1}`}
                  aria-pressed={on}
                  aria-label={t("avatar.preset", { n: i + 1 })}
                  disabled={disabled}
                  onClick={() => {
                    setPreset(file);
                    setUrl("");
                  }}
                  style={{ padding: 0, border: `2px solid ${on ? c.accent : "transparent"}`, borderRadius: "50%", background: "transparent", cursor: disabled ? "default" : "pointer", opacity: disabled && !on ? 0.55 : 1, lineHeight: 0 }}
                >
                  <AvatarImage cfg={cfg} source={{ kind: "pool", src: poolPath(file) }} name={alias} size={30} />
                </button>
              );
            })}
          </div>
          <div style={{ display: "flex", gap: 8 }}>
            <input
              data-testid="node-avatar-url"
              value={url}
              disabled={disabled}
              placeholder={t("nodePage.avatar.urlPlaceholder")}
              onChange={(e) => {
                setUrl(e.target.value);
                setPreset(null);
              }}
              style={{ ...inputStyle(), flex: 1 }}
            />
            <Button
              kind="primary"
              testId="node-avatar-save"
              disabled={disabled}
              onClick={() => void save(url.trim() ? { kind: "url", text: url } : pickedFile ? { kind: "preset", file: pickedFile } : { kind: "url", text: "" })}
            >
              {saving ? "…" : t("nodePage.avatar.save")}
            </Button>
            <Button testId="node-avatar-reset" disabled={disabled || current === null} onClick={() => void save({ kind: "default" })}>
              {t("nodePage.avatar.reset")}
            </Button>
          </div>
          {result ? (
            <Notice tone={result.ok ? "success" : "error"} testId="node-avatar-result">
              {result.text}
            </Notice>
          ) : null}
        </div>
      </div>
    </Card>
  );
}
