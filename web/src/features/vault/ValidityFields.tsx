// The validity of a grant (permanent or one of the offered periods, only
// permanent on a Hub that cannot expire grants) and the explicit choice for
// targets that would keep the key past it, none ticked to begin with.
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { GRANT_TTL_CHOICES, type VaultTarget } from "./grantTargets";
import "./texts";

export const ttlChoiceKey = (ttl: number | null) => (ttl === null ? "grants.ttl.forever" : `grants.ttl.${ttl}`);

export function ValidityPicker({ group, ttl, supported, onChange }: { group: string; ttl: number | null; supported: boolean; onChange(ttl: number | null): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap", fontSize: 12.5 }} data-testid="grant-ttl">
      <span style={{ color: c.textSecondary }}>{t("grants.ttl.label")}</span>
      {(supported ? GRANT_TTL_CHOICES : [null]).map((choice) => (
        <label key={String(choice)} style={{ display: "flex", alignItems: "center", gap: 4, cursor: "pointer" }}>
          <input type="radio" name={group} data-testid="grant-ttl-choice" value={String(choice)} checked={ttl === choice} onChange={() => onChange(choice)} />
          {t(ttlChoiceKey(choice))}
        </label>
      ))}
      {supported ? null : <AdminMuted testId="grant-ttl-unsupported">{t("grants.ttl.unsupported")}</AdminMuted>}
    </div>
  );
}

export function NoExpiryConfirm({ ask, confirmed, onChange }: { ask: readonly VaultTarget[]; confirmed: ReadonlySet<string>; onChange(next: Set<string>): void }) {
  const { t } = useTranslation();
  if (ask.length === 0) return null;
  return (
    <AdminNotice tone="warn" testId="grant-no-expiry">
      <div>{t("grants.noExpiryAsk")}</div>
      {ask.map((x) => (
        <label key={x.id} data-testid="grant-no-expiry-target" data-node={x.alias} style={{ display: "flex", alignItems: "center", gap: 6, marginTop: 4 }}>
          <input
            type="checkbox"
            checked={confirmed.has(x.id)}
            onChange={(e) => {
              const next = new Set(confirmed);
              if (e.target.checked) next.add(x.id);
              else next.delete(x.id);
              onChange(next);
            }}
          />
          <span>
            {x.alias}
            {confirmed.has(x.id) ? <span data-testid="grant-no-expiry-forever">{t("grants.forever")}</span> : null}
          </span>
        </label>
      ))}
    </AdminNotice>
  );
}
