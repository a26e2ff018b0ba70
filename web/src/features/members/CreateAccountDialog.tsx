// The administrator's "新建账号" dialog. The password lives only in this
// dialog's state: it is cleared on submit and goes with the dialog.
import { useState, type CSSProperties } from "react";
import { createHubUser } from "#/hub/account/api";
import { HubRequestError } from "#/hub/account/request";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { newAccountProblem } from "./newAccount";

export interface CreateAccountDialogProps {
  cfg: HubConfig;
  networkId: string;
  roles: readonly string[];
  onCreated(name: string): void;
  onClose(): void;
}

export function CreateAccountDialog({ cfg, networkId, roles, onCreated, onClose }: CreateAccountDialogProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [username, setUsername] = useState("");
  const [displayName, setDisplayName] = useState("");
  const [password, setPassword] = useState("");
  const [role, setRole] = useState("member");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const close = () => {
    setPassword("");
    onClose();
  };
  const submit = async () => {
    const found = newAccountProblem(username, password);
    if (found) return setProblem(t(`users.err.${found}`));
    const sent = password;
    setPassword("");
    setBusy(true);
    setProblem(null);
    const name = username.trim();
    try {
      const body: Parameters<typeof createHubUser>[1] = { username: name, password: sent, role, network_id: networkId };
      if (displayName.trim()) body.display_name = displayName.trim();
      await createHubUser(cfg, body);
      onCreated(displayName.trim() || name);
    } catch (error) {
      const status = error instanceof HubRequestError ? error.status : 0;
      setProblem(status === 409 ? t("users.err.taken") : t("users.saveFailed", { reason: error instanceof Error ? error.message : String(error) }));
    } finally {
      setBusy(false);
    }
  };

  const field: CSSProperties = {
    width: "100%",
    boxSizing: "border-box",
    padding: "8px 10px",
    borderRadius: 8,
    border: `1px solid ${c.border}`,
    background: c.bg,
    color: c.text,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 13.5,
  };
  const label: CSSProperties = { display: "block", marginTop: 12, marginBottom: 4, fontSize: 12.5, color: c.textSecondary };
  return (
    <Modal label={t("users.createTitle")} onClose={close} width={440} testId="members-create-dialog">
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
        style={{ fontFamily: UI_FONT_FAMILY }}
      >
        <h2 style={{ margin: 0, fontSize: 16, fontWeight: 600 }}>{t("users.createTitle")}</h2>
        <label style={label}>
          {t("users.field.username")}
          <input data-testid="members-create-username" value={username} onChange={(e) => setUsername(e.target.value)} autoFocus style={{ ...field, marginTop: 4 }} />
        </label>
        <label style={label}>
          {t("users.field.displayName")}
          <input data-testid="members-create-display-name" value={displayName} onChange={(e) => setDisplayName(e.target.value)} style={{ ...field, marginTop: 4 }} />
        </label>
        <label style={label}>
          {t("users.field.password")}
          <input data-testid="members-create-password" type="password" autoComplete="new-password" value={password} onChange={(e) => setPassword(e.target.value)} placeholder={t("users.passwordHint")} style={{ ...field, marginTop: 4 }} />
        </label>
        <label style={label}>
          {t("users.field.role")}
          <select data-testid="members-create-role" value={role} onChange={(e) => setRole(e.target.value)} style={{ ...field, marginTop: 4 }}>
            {roles.map((r) => (
              <option key={r} value={r}>
                {t(`users.role.${r}`)}
              </option>
            ))}
          </select>
        </label>
        <div style={{ marginTop: 6, fontSize: 12, color: c.textMuted }}>{t(`users.roleHint.${role}`)}</div>
        {problem ? (
          <div data-testid="members-create-error" role="alert" style={{ marginTop: 12, fontSize: 12.5, color: c.failed }}>
            {problem}
          </div>
        ) : null}
        <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 18 }}>
          <button type="button" onClick={close} style={{ padding: "7px 14px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}>
            {t("users.cancel")}
          </button>
          <button type="submit" data-testid="members-create-submit" disabled={busy} style={{ padding: "7px 16px", borderRadius: 8, border: "none", background: c.accent, color: "#fff", fontFamily: UI_FONT_FAMILY, fontSize: 13, fontWeight: 600, cursor: busy ? "default" : "pointer", opacity: busy ? 0.7 : 1 }}>
            {busy ? t("users.creating") : t("users.submit")}
          </button>
        </div>
      </form>
    </Modal>
  );
}
