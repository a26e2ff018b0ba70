// The change-password form's state: the three fields, the strength hint,
// the result text and the busy flag. Passwords live only in this state; they
// are never stored or logged.
import { useCallback, useRef, useState } from "react";
import { changeHubPassword } from "#/hub/account/password";
import { authProfileId, type HubConfig } from "#/hub/config";
import { t } from "#/i18n/translate";
import { acceptProfileCredential, beginTokenRotation, clearProfileUnauthorized } from "#/platform/credentials";
import { profiles } from "#/platform/profiles";
import { runChangePassword } from "./changePassword";
import type { ChangePasswordForm } from "./passwordRules";
import { weakPasswordFlags } from "./weakPasswordFlags";

const EMPTY: ChangePasswordForm = { current: "", next: "", confirm: "" };

export interface ChangePasswordState {
  form: ChangePasswordForm;
  setField: (field: keyof ChangePasswordForm, value: string) => void;
  submit: () => Promise<void>;
  busy: boolean;
  result: { ok: boolean; text: string } | null;
}

export function useChangePassword(cfg: HubConfig, onAccountChanged?: (cfg: HubConfig) => void | Promise<void>): ChangePasswordState {
  const [form, setForm] = useState<ChangePasswordForm>(EMPTY);
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const running = useRef(false);

  const setField = useCallback((field: keyof ChangePasswordForm, value: string) => {
    setForm((f) => ({ ...f, [field]: value }));
  }, []);

  const submit = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setResult(null);
    const profileId = authProfileId(cfg);
    const onSaved = async (token: string | undefined) => {
      weakPasswordFlags.clear(cfg);
      if (!token || token === cfg.token) return;
      const saved = await profiles.saveConfig({ ...cfg, token });
      acceptProfileCredential(profileId, token);
      clearProfileUnauthorized(profileId);
      await onAccountChanged?.(saved);
    };
    try {
      const outcome = await runChangePassword(cfg, form, { send: changeHubPassword, beginTokenRotation, profileId, t }, onSaved);
      setResult({ ok: outcome.ok, text: outcome.text });
      if (outcome.ok) setForm(EMPTY);
      else if (outcome.kind === "wrong-current") setForm((f) => ({ ...f, current: "" }));
    } catch {
      setResult({ ok: false, text: t("password.err.network") });
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, [cfg, form, onAccountChanged]);

  return { form, setField, submit, busy, result };
}
