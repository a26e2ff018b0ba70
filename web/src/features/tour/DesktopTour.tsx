// The rail's help button and the tour it opens; offered once by itself to a
// new user on the agents list or the host picker.
import { useEffect, useState } from "react";
import { fetchAuthMe } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { RailIconButton } from "#/features/shell/RailIconButton";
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
  const [open, setOpen] = useState(false);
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
      <RailIconButton testId={TOUR_HELP_ID} label={t("tour.help")} tooltipHidden={open} icon={<HelpIcon />} onPress={() => setOpen(true)} />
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
