// The decision assistant's settings for administrators, in a dialog over the
// model providers screen. One request at a time; the typed credential lives
// only in this component and is forgotten after every write or failure.
import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { providerHttpWarning } from "#/hub/providers/transport";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/decisions";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminField, AdminInput, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { Modal } from "#/ui/Modal";
import { manageDecisions, type DecisionWrite } from "./client";
import { engineFormChanged, masterStateKey, type EngineForm } from "./panelModel";
import { failureKey, type DecisionSettings } from "./replies";
import { DECISION_ENGINES, DECISION_SCENES, type DecisionScene } from "./session";
import { useDecisionSession } from "./useDecisionPlugin";
import { Switch } from "#/ui/Switch";

export interface DecisionSettingsPanelProps {
  cfg: HubConfig;
  onClose(): void;
}

const EMPTY_FORM: EngineForm = { engine: "local", project: "", credential: "" };

export default function DecisionSettingsPanel({ cfg, onClose }: DecisionSettingsPanelProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const session = useDecisionSession(cfg);
  const [settings, setSettings] = useState<DecisionSettings | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [form, setForm] = useState<EngineForm>(EMPTY_FORM);
  const [example, setExample] = useState<DecisionScene | null>(null);
  const [confirmUninstall, setConfirmUninstall] = useState(false);
  const running = useRef<AbortController | null>(null);

  const run = useCallback(
    async (write: DecisionWrite | null) => {
      if (running.current) return;
      const controller = new AbortController();
      running.current = controller;
      setBusy(true);
      const result = await manageDecisions(cfg, write, settings?.revision ?? null, controller.signal);
      running.current = null;
      if (controller.signal.aborted || result === null) return;
      setBusy(false);
      if (write?.action === "configure" || !result.ok) setForm((f) => ({ ...f, credential: "" }));
      if (!result.ok) return setError(result.error);
      setError(null);
      setSettings(result.value);
      if (write?.action !== "toggle") setForm({ engine: result.value.engine, project: result.value.project, credential: "" });
    },
    [cfg, settings?.revision],
  );

  // Read at once, and again whenever the stream reports another revision
  // while nothing is running.
  const revision = session?.revision ?? null;
  useEffect(() => {
    if (!running.current && revision !== (settings?.revision ?? undefined)) void run(null);
    // Only a new revision asks again; the settings it brings do not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [revision]);
  useEffect(() => () => running.current?.abort(), []);

  const sceneName = (scene: DecisionScene) => t(`dec.scene.${scene}`);
  const provider = (engine: string) => t(`dec.engine.${engine}`);

  const sceneList = (withSwitches: boolean) => (
    <ul style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 8 }}>
      {DECISION_SCENES.map((scene) => {
        const on = settings?.features[scene] === true;
        return (
          <li key={scene} data-testid={`dec-scene-${scene}`} style={{ padding: "10px 12px", borderRadius: 10, background: c.bg, display: "flex", flexDirection: "column", gap: 4 }}>
            <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
              <button
                type="button"
                onClick={() => setExample(example === scene ? null : scene)}
                aria-label={t("dec.panel.example", { scene: sceneName(scene) })}
                style={{ flex: 1, textAlign: "left", padding: 0, border: "none", background: "transparent", color: c.text, font: "inherit", fontSize: 13.5, fontWeight: 600, cursor: "pointer" }}
              >
                {sceneName(scene)}
              </button>
              {withSwitches ? <Switch testId={`dec-scene-switch-${scene}`} on={on} disabled={busy} label={sceneName(scene)} onChange={() => void run({ action: "toggle", enabled: !on, scene })} /> : null}
            </div>
            <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t(`dec.sceneHint.${scene}`)}</span>
            {example === scene ? (
              <div data-testid="dec-scene-example" style={{ fontSize: 12.5, color: c.textSecondary, display: "flex", flexDirection: "column", gap: 4 }}>
                {withSwitches && !(on && settings?.enabled) ? <span>{t("dec.panel.notUsable")}</span> : null}
                <span>{t(`dec.example.${scene}`)}</span>
                {settings ? (
                  <span>
                    {form.engine !== settings.engine
                      ? t("dec.panel.unsavedEngine", { provider: provider(settings.engine) })
                      : settings.engine === "local"
                        ? t("dec.panel.localAsk")
                        : t("dec.panel.remoteAsk", { provider: provider(settings.engine) })}
                  </span>
                ) : null}
              </div>
            ) : null}
          </li>
        );
      })}
    </ul>
  );

  const installed = settings?.installed === true;
  const remote = form.engine !== "local";
  const stored = settings ? settings.configured[form.engine === "gemini" ? "gemini" : "jev"] : false;

  return (
    <Modal label={t("dec.title")} onClose={onClose} width={560} testId="dec-settings">
      <div style={{ display: "flex", flexDirection: "column", gap: 14 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <h2 style={{ margin: 0, fontSize: 16, fontWeight: 650 }}>{t("dec.title")}</h2>
          <AdminBadge tone="accent">{t("dec.experimental")}</AdminBadge>
          <span style={{ flex: 1 }} />
          <AdminButton testId="dec-settings-close" onPress={onClose}>
            {t("dec.panel.close")}
          </AdminButton>
        </div>
        {error ? (
          <AdminNotice tone="error" testId="dec-settings-error">
            <span style={{ display: "flex", alignItems: "center", gap: 8 }}>
              <span style={{ flex: 1 }}>{t(failureKey(error))}</span>
              <AdminButton testId="dec-settings-refresh" disabled={busy} onPress={() => void run(null)}>
                {t("dec.panel.refresh")}
              </AdminButton>
            </span>
          </AdminNotice>
        ) : null}
        {settings === null ? (
          error ? null : <AdminMuted testId="dec-settings-loading">{t("dec.panel.loading")}</AdminMuted>
        ) : !installed ? (
          <>
            <span style={{ fontSize: 13.5, lineHeight: 1.55 }}>{t("dec.intro")}</span>
            {sceneList(false)}
            <AdminMuted>{t("dec.panel.pauseNote")}</AdminMuted>
            <div>
              <AdminButton tone="primary" testId="dec-install" disabled={busy} onPress={() => void run({ action: "install" })}>
                {t("dec.panel.install")}
              </AdminButton>
            </div>
          </>
        ) : (
          <>
            <div style={{ display: "flex", alignItems: "center", gap: 10, padding: "10px 12px", borderRadius: 10, border: `1px solid ${c.border}` }}>
              <div style={{ flex: 1, display: "flex", flexDirection: "column", gap: 2 }}>
                <span style={{ fontSize: 14, fontWeight: 620 }}>{t("dec.panel.master")}</span>
                <span data-testid="dec-master-state" style={{ fontSize: 12.5, color: c.textSecondary }}>
                  {t(masterStateKey(settings))}
                </span>
              </div>
              <Switch testId="dec-master-switch" on={settings.enabled} disabled={busy} label={t("dec.panel.master")} onChange={() => void run({ action: "toggle", enabled: !settings.enabled })} />
            </div>
            <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
              <span style={{ fontSize: 13.5, fontWeight: 620 }}>{t("dec.panel.where")}</span>
              <span style={{ fontSize: 12, color: c.textMuted }}>{t("dec.panel.whereHint")}</span>
            </div>
            {sceneList(true)}
            <span style={{ fontSize: 13.5, fontWeight: 620 }}>
              {t("dec.panel.engine")} · {provider(settings.engine)}
            </span>
            <div role="radiogroup" aria-label={t("dec.panel.engine")} style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              {DECISION_ENGINES.map((engine) => (
                <label key={engine} style={{ display: "flex", gap: 8, alignItems: "flex-start", fontSize: 13.5, cursor: "pointer" }}>
                  <input type="radio" name="dec-engine" data-testid={`dec-engine-${engine}`} checked={form.engine === engine} onChange={() => setForm({ ...form, engine })} />
                  <span style={{ display: "flex", flexDirection: "column", gap: 2 }}>
                    <span>{provider(engine)}</span>
                    {form.engine === engine ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t(`dec.engineNote.${engine}`)}</span> : null}
                  </span>
                </label>
              ))}
            </div>
            {remote ? (
              <>
                {providerHttpWarning(cfg.serverUrl) ? (
                  <AdminNotice tone="warn" testId="dec-http-warning">
                    {t("dec.panel.httpWarning")}
                  </AdminNotice>
                ) : null}
                <AdminMuted>{t("dec.panel.sendingNote")}</AdminMuted>
                {form.engine === "gemini" ? (
                  <AdminField label={t("dec.project.gemini")}>
                    <AdminInput testId="dec-project" value={form.project} onChange={(e) => setForm({ ...form, project: e.target.value })} />
                  </AdminField>
                ) : null}
                <AdminField label={t(form.engine === "gemini" ? "dec.credential.gemini" : "dec.credential.jev")}>
                  <AdminInput
                    testId="dec-credential"
                    type="password"
                    autoComplete="off"
                    value={form.credential}
                    placeholder={stored ? t("dec.panel.credentialKept") : undefined}
                    onChange={(e) => setForm({ ...form, credential: e.target.value })}
                  />
                </AdminField>
              </>
            ) : null}
            {engineFormChanged(settings, form) ? (
              <div>
                <AdminButton
                  tone="primary"
                  testId="dec-save-engine"
                  disabled={busy}
                  onPress={() =>
                    void run({
                      action: "configure",
                      engine: form.engine,
                      ...(form.engine === "gemini" ? { project: form.project.trim() } : {}),
                      ...(form.credential !== "" ? { credential: form.credential } : {}),
                    })
                  }
                >
                  {t("dec.panel.saveEngine")}
                </AdminButton>
              </div>
            ) : null}
            <div style={{ borderTop: `1px solid ${c.border}`, paddingTop: 12, display: "flex", flexDirection: "column", gap: 8 }}>
              {confirmUninstall ? (
                <>
                  <span style={{ fontSize: 13 }}>{t("dec.panel.uninstallAsk")}</span>
                  <div style={{ display: "flex", gap: 8 }}>
                    <AdminButton
                      tone="danger"
                      testId="dec-uninstall-confirm"
                      disabled={busy}
                      onPress={() => {
                        setConfirmUninstall(false);
                        void run({ action: "uninstall" });
                      }}
                    >
                      {t("dec.panel.uninstallConfirm")}
                    </AdminButton>
                    <AdminButton onPress={() => setConfirmUninstall(false)}>{t("dec.panel.cancel")}</AdminButton>
                  </div>
                </>
              ) : (
                <div>
                  <AdminButton tone="danger" testId="dec-uninstall" disabled={busy} onPress={() => setConfirmUninstall(true)}>
                    {t("dec.panel.uninstall")}
                  </AdminButton>
                </div>
              )}
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}

