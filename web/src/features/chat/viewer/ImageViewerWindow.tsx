// The "image-viewer" window: the newest payload an opener handed over, shown
// with the account this window loads itself (the payload names the account,
// never its token).
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { t } from "#/i18n/translate";
import { shellWindowHost } from "#/platform/windows/windowHost";
import { profiles } from "#/platform/profiles";
import { subscribeImageWindow, type ImageWindowPayload } from "#/platform/windows/imageWindow";
import { ImageViewer } from "./ImageViewer";
import { imageWindowTitle } from "./model";
import { releaseAccountFiles } from "../attachments/hubFiles";
import "../attachments/texts";

const bare = (url: string) => url.replace(/\/+$/, "");

async function accountFor(payload: ImageWindowPayload): Promise<HubConfig | null> {
  try {
    const cfg = payload.profileId ? await profiles.loadHubProfile(payload.profileId) : await profiles.loadConfig();
    return cfg && bare(cfg.serverUrl) === bare(payload.serverUrl) ? cfg : null;
  } catch {
    return null;
  }
}

export default function ImageViewerWindow() {
  const [shown, setShown] = useState<{ payload: ImageWindowPayload; cfg: HubConfig | null } | null>(null);
  useEffect(() => {
    let latest = 0;
    return subscribeImageWindow({
      onShow: (payload) => {
        const turn = ++latest;
        void accountFor(payload).then((cfg) => turn === latest && setShown({ payload, cfg }));
      },
      onRevoke: (revoke) =>
        setShown((now) => {
          if (!now || bare(now.payload.serverUrl) !== bare(revoke.serverUrl)) return now;
          if (now.cfg) releaseAccountFiles(now.cfg);
          return { ...now, cfg: null };
        }),
    });
  }, []);
  const name = shown?.payload.images[shown.payload.index]?.name;
  useEffect(() => {
    const label = shellWindowHost.ownLabel();
    if (label && name) void shellWindowHost.setTitle(label, imageWindowTitle(name, shown?.payload.title ?? "")).catch(() => {});
  }, [name, shown]);
  const close = () => {
    const label = shellWindowHost.ownLabel();
    if (label) void shellWindowHost.close(label).catch(() => {});
  };
  if (!shown) return <ImageViewer cfg={null} images={[]} index={0} onClose={close} />;
  return (
    <ImageViewer key={shown.payload.at} cfg={shown.cfg} images={shown.payload.images} index={shown.payload.index} onClose={close} accountError={shown.cfg ? null : t("chat.viewer.accountGone")} />
  );
}
