// The rail's help button and the tour it opens; offered once by itself to a
// new user on the agents list or the host picker.
import { useEffect, useState } from "react";
import { fetchAuthMe } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { NetworkRole } from "./cardContent";
import { networkRoleOf } from "./networkRole";
import { offerDesktopTour } from "./offer";
import { TOUR_HELP_ID } from "./steps";
import { TourOverlay } from "./TourOverlay";
import "./texts";

export interface DesktopTourProps {
  cfg: HubConfig;
  page: string;
  newUser: boolean;
  onOpenSection?(screen: string): void;
}

function HelpIcon() {
  return (
    <svg width="20" height="20" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="1.7" strokeLinecap="round" strokeLinejoin="round" aria-hidden="true">
      <circle cx="12" cy="12" r="9" />
      <path d="M9.6 9.3a2.5 2.5 0 0 1 4.8.9c0 1.7-2.4 2.2-2.4 3.6" />
      <circle cx="12" cy="17" r="0.6" fill="currentColor" />
    </svg>
  );
}

export function DesktopTour({ cfg, page, newUser, onOpenSection }: DesktopTourProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const [hover, setHover] = useState(false);
  const [role, setRole] = useState<{ key: string; role: NetworkRole }>({ key: "", role: "checking" });
  const key = `${cfg.serverUrl}\u0000${cfg.token}\u0000${cfg.networkId ?? ""}`;

  useEffect(() => {
    // After the page's first paint, so that the targets it lights are there;
    // not cancelled on clean-up, since the offer is spent once it is made.
    if (offerDesktopTour(newUser, page)) requestAnimationFrame(() => setOpen(true));
  }, [newUser, page]);

  useEffect(() => {
    if (!open) return;
    let alive = true;
    fetchAuthMe(cfg).then(
      (me) => alive && setRole({ key, role: networkRoleOf(me, cfg.networkId) }),
      () => alive && setRole({ key, role: "other" }),
    );
    return () => {
      alive = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the account's identity is its server, token and network
  }, [open, key]);

  return (
    <div style={{ position: "relative", marginBottom: 8 }}>
      <button
        type="button"
        data-testid={TOUR_HELP_ID}
        aria-label={t("tour.help")}
        onClick={() => setOpen(true)}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        onFocus={() => setHover(true)}
        onBlur={() => setHover(false)}
        style={{
          width: 40,
          height: 40,
          padding: 0,
          display: "grid",
          placeItems: "center",
          border: "none",
          borderRadius: 11,
          cursor: "pointer",
          color: hover ? c.text : c.textSecondary,
          background: hover ? `color-mix(in srgb, ${c.text} 7%, transparent)` : "transparent",
        }}
      >
        <HelpIcon />
      </button>
      {hover && !open ? (
        <span
          role="tooltip"
          style={{
            position: "absolute",
            left: "calc(100% + 10px)",
            top: "50%",
            transform: "translateY(-50%)",
            zIndex: 30,
            whiteSpace: "nowrap",
            padding: "5px 9px",
            borderRadius: 7,
            background: c.text,
            color: c.bg,
            fontSize: 12,
            fontWeight: 500,
            pointerEvents: "none",
          }}
        >
          {t("tour.help")}
        </span>
      ) : null}
      <TourOverlay
        open={open}
        page={page}
        hubAccount
        role={role.key === key ? role.role : "checking"}
        onClose={() => setOpen(false)}
        onOpenSection={onOpenSection}
      />
    </div>
  );
}
