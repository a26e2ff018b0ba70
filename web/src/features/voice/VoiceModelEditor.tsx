// "语音模型": the network's voice features on the Hub for administrators:
// realtime calls, recognition of chat recordings and read-aloud, each with
// its source, model, voice and the members who may use it. A feature is
// saved on its own; the Doubao key typed here lives only in this form until
// the request is built, and only its hint comes back.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { choosableMembers, featureBody, featureState, modelsFor, sameFeature, voicePanel, VOICE_FEATURES, type VoiceFeature, type VoiceFeatureKey, type VoicePanel } from "#/hub/voice/voicePanel";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminCard, AdminField, AdminInput, AdminMuted, AdminNotice, AdminPage, fieldStyle } from "#/ui/adminPanel";
import "./voiceModelTexts";

type Load = { kind: "loading" } | { kind: "failed"; error: string } | { kind: "ready"; panel: VoicePanel };
type Line = { tone: "ok" | "error"; key: string } | null;

const STATE_TONE = { enabled: "ok", disabled: "plain", paused: "warn" } as const;

function FeatureCard({ cfg, panel, feature, onSaved }: { cfg: HubConfig; panel: VoicePanel; feature: VoiceFeature; onSaved(p: VoicePanel): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [draft, setDraft] = useState(feature);
  const [doubaoKey, setDoubaoKey] = useState("");
  const [saving, setSaving] = useState(false);
  const [line, setLine] = useState<Line>(null);
  const models = modelsFor(panel, feature.key);
  const members = choosableMembers(panel);
  const dirty = !sameFeature(draft, feature) || doubaoKey.trim() !== "";
  const doubao = draft.source.startsWith("doubao");
  const state = featureState(feature);
  const id = (k: string) => `voice-model-${feature.key}-${k}`;

  const save = async () => {
    const built = featureBody(draft, panel.models, doubaoKey);
    if (!built.ok) return setLine({ tone: "error", key: `hubVoice.editor.problem.${built.problem}` });
    setSaving(true);
    const result = await voicePanel(cfg, built.body);
    setSaving(false);
    if (!result.ok) return setLine({ tone: "error", key: result.error === "permission_denied" ? "hubVoice.editor.forbidden" : "hubVoice.editor.failed" });
    setDoubaoKey("");
    setDraft(result.panel.features[feature.key]);
    setLine({ tone: "ok", key: "hubVoice.editor.saved" });
    onSaved(result.panel);
  };

  return (
    <AdminCard
      testId={id("card")}
      title={t(`hubVoice.editor.${feature.key}.title`)}
      extra={
        <AdminBadge tone={STATE_TONE[state]} testId={id("state")}>
          {t(`hubVoice.editor.state.${state}`)}
        </AdminBadge>
      }
    >
      <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        <AdminMuted>{t(`hubVoice.editor.${feature.key}.about`)}</AdminMuted>
        {state === "paused" ? <AdminNotice tone="warn">{t("hubVoice.editor.pausedHelp")}</AdminNotice> : null}
        <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 12 }}>
          <AdminField label={t("hubVoice.editor.model")}>
            <select
              data-testid={id("model")}
              value={draft.model ? `${draft.source}\n${draft.model}` : ""}
              disabled={!panel.canManage}
              style={fieldStyle()}
              onChange={(e) => {
                const [source = "", model = ""] = e.target.value.split("\n");
                setDraft({ ...draft, source, model });
              }}
            >
              <option value="">{t("hubVoice.editor.pickModel")}</option>
              {models.map((m) => (
                <option key={`${m.source}\n${m.id}`} value={`${m.source}\n${m.id}`}>
                  {m.label}
                </option>
              ))}
            </select>
          </AdminField>
          {feature.key === "tts" ? (
            <AdminField label={t("hubVoice.editor.voice")}>
              <AdminInput testId={id("voice")} value={draft.voice} disabled={!panel.canManage} placeholder={t("hubVoice.editor.voicePlaceholder")} onChange={(e) => setDraft({ ...draft, voice: e.target.value })} />
            </AdminField>
          ) : doubao ? null : (
            <div />
          )}
          {doubao ? (
            <AdminField label={t("hubVoice.editor.doubaoKey")} hint={t(feature.key === "asr" ? "hubVoice.editor.doubaoKeyAsrHint" : "hubVoice.editor.doubaoKeyHint")}>
              <AdminInput
                testId={id("doubao-key")}
                type="password"
                autoComplete="off"
                value={doubaoKey}
                disabled={!panel.canManage}
                placeholder={panel.doubaoKeyHint ? t("hubVoice.editor.keepKey", { tail: panel.doubaoKeyHint }) : ""}
                onChange={(e) => setDoubaoKey(e.target.value)}
              />
            </AdminField>
          ) : null}
        </div>
        <AdminField label={t("hubVoice.editor.who")} hint={t("hubVoice.editor.whoHint")}>
          <div data-testid={id("members")} style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
            {members.length === 0 ? <AdminMuted>{t("hubVoice.editor.noMembers")}</AdminMuted> : null}
            {members.map((m) => {
              const on = draft.members.includes(m.userId);
              return (
                <label key={m.userId} style={{ display: "inline-flex", alignItems: "center", gap: 6, padding: "4px 10px", borderRadius: 999, border: `1px solid ${on ? c.accent : c.border}`, color: c.text, fontSize: 12.5 }}>
                  <input
                    type="checkbox"
                    data-testid={id(`member-${m.name}`)}
                    checked={on}
                    disabled={!panel.canManage}
                    onChange={() => setDraft({ ...draft, members: on ? draft.members.filter((x) => x !== m.userId) : [...draft.members, m.userId] })}
                  />
                  {m.name}
                </label>
              );
            })}
          </div>
        </AdminField>
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <label style={{ display: "inline-flex", alignItems: "center", gap: 6, fontSize: 13, color: c.text }}>
            <input type="checkbox" data-testid={id("enabled")} checked={draft.enabled} disabled={!panel.canManage} onChange={(e) => setDraft({ ...draft, enabled: e.target.checked })} />
            {t("hubVoice.editor.enable")}
          </label>
          <span style={{ flex: 1 }} />
          {line ? (
            <span data-testid={id("line")} data-key={line.key} style={{ fontSize: 12.5, color: line.tone === "ok" ? c.running : c.failed }}>
              {t(line.key)}
            </span>
          ) : null}
          <AdminButton tone="primary" testId={id("save")} disabled={!panel.canManage || saving || !dirty} onPress={() => void save()}>
            {t("hubVoice.editor.save")}
          </AdminButton>
        </div>
      </div>
    </AdminCard>
  );
}

export function VoiceModelEditor({ cfg }: { cfg: HubConfig }) {
  const { t } = useTranslation();
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [reload, setReload] = useState(0);

  useEffect(() => {
    const controller = new AbortController();
    void voicePanel(cfg, undefined, controller.signal).then((r) => {
      if (controller.signal.aborted) return;
      setLoad(r.ok ? { kind: "ready", panel: r.panel } : { kind: "failed", error: r.error });
    });
    return () => controller.abort();
  }, [cfg, reload]);

  const insecure = cfg.serverUrl.startsWith("http://") && !/^http:\/\/(127\.0\.0\.1|localhost|\[::1\])(:|\/|$)/.test(cfg.serverUrl);

  return (
    <AdminPage
      testId="voice-model-editor"
      title={t("hubVoice.editor.title")}
      subtitle={t("hubVoice.editor.subtitle")}
      actions={
        <AdminButton testId="voice-model-refresh" onPress={() => setReload((n) => n + 1)}>
          {t("hubVoice.editor.refresh")}
        </AdminButton>
      }
    >
      {insecure ? <AdminNotice tone="warn">{t("hubVoice.editor.httpWarning")}</AdminNotice> : null}
      {load.kind === "loading" ? <AdminMuted testId="voice-model-loading">{t("hubVoice.editor.loading")}</AdminMuted> : null}
      {load.kind === "failed" ? (
        <AdminNotice tone="error" testId="voice-model-failed">
          {t(load.error === "permission_denied" ? "hubVoice.editor.forbidden" : "hubVoice.editor.failed")}
        </AdminNotice>
      ) : null}
      {load.kind === "ready" && !load.panel.canManage ? <AdminNotice tone="info">{t("hubVoice.editor.readOnly")}</AdminNotice> : null}
      {load.kind === "ready"
        ? VOICE_FEATURES.map((key: VoiceFeatureKey) => (
            <FeatureCard
              // A refresh starts each card again from what the Hub holds.
              key={`${key}-${reload}`}
              cfg={cfg}
              panel={load.panel}
              feature={load.panel.features[key]}
              onSaved={(panel) => setLoad({ kind: "ready", panel })}
            />
          ))
        : null}
    </AdminPage>
  );
}
