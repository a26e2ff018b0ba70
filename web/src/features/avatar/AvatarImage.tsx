// A user's picture: a pool asset of the page, an uploaded picture fetched
// with the account's token from the account's own Hub, or an outside
// address loaded anonymously. While it loads or when it fails, the name.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { theme } from "#/platform/appearance/theme";
import { uploadedAvatarUrl, type AvatarSource } from "./source";

export interface AvatarImageProps {
  cfg: Pick<HubConfig, "serverUrl" | "token">;
  source: AvatarSource;
  name: string;
  size: number;
  testId?: string;
}

// The object URL of an uploaded picture, revoked when the path changes or
// the view goes.
function useUploadedPicture(cfg: Pick<HubConfig, "serverUrl" | "token">, path: string | null): string | null {
  const [picture, setPicture] = useState<{ path: string; url: string } | null>(null);
  useEffect(() => {
    if (!path) return;
    const url = uploadedAvatarUrl(cfg.serverUrl, path);
    if (!url) return;
    let alive = true;
    let objectUrl: string | null = null;
    appFetch(url, { headers: { Authorization: `Bearer ${cfg.token}` } })
      .then(async (response) => {
        if (!response.ok) return;
        const blob = await response.blob();
        if (!alive) return;
        objectUrl = URL.createObjectURL(blob);
        setPicture({ path, url: objectUrl });
      })
      .catch(() => {});
    return () => {
      alive = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [cfg.serverUrl, cfg.token, path]);
  return picture && picture.path === path ? picture.url : null;
}

export function AvatarImage({ cfg, source, name, size, testId }: AvatarImageProps) {
  const c = theme.colors;
  const uploaded = useUploadedPicture(cfg, source.kind === "uploaded" ? source.path : null);
  const src = source.kind === "uploaded" ? uploaded : source.src;
  const [loaded, setLoaded] = useState<string | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const showing = src !== null && loaded === src && failed !== src;
  const letter = Array.from(name.trim())[0] ?? "·";
  return (
    <span
      data-testid={testId}
      data-kind={source.kind}
      data-loaded={showing ? "true" : "false"}
      style={{
        position: "relative",
        display: "inline-grid",
        placeItems: "center",
        width: size,
        height: size,
        flex: "none",
        borderRadius: "50%",
        overflow: "hidden",
        background: `color-mix(in srgb, ${c.accent} 16%, ${c.card})`,
        color: c.accent,
        fontSize: Math.round(size * 0.42),
        fontWeight: 700,
      }}
    >
      {showing ? null : <span aria-hidden="true">{letter}</span>}
      {src !== null && failed !== src ? (
        <img
          alt=""
          src={src}
          // An outside address learns nothing about the page that shows it.
          referrerPolicy="no-referrer"
          onLoad={() => setLoaded(src)}
          onError={() => setFailed(src)}
          style={{ position: "absolute", inset: 0, width: "100%", height: "100%", objectFit: "cover", opacity: showing ? 1 : 0 }}
        />
      ) : null}
    </span>
  );
}
