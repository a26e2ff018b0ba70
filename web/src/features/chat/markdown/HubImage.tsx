// An image the Hub stores: the page cannot put the session token on an
// <img> address, so the bytes come through the authenticated fetch and the
// image shows them from a blob address, released with the element.
import { useEffect, useState } from "react";
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { theme } from "#/platform/appearance/theme";

export function HubImage({ cfg, fileId, alt, maxWidth }: { cfg: HubConfig; fileId: string; alt: string; maxWidth: number }) {
  const [shown, setShown] = useState<{ key: string; url: string | null } | null>(null);
  const key = `${cfg.serverUrl}|${fileId}`;
  useEffect(() => {
    let alive = true;
    let url: string | null = null;
    void (async () => {
      try {
        const response = await appFetch(cfg.serverUrl + hubPath(["api", "files", fileId]), { headers: hubHeaders(cfg) });
        if (!response.ok) throw new Error(String(response.status));
        const blob = await response.blob();
        if (!alive) return;
        url = URL.createObjectURL(blob);
        setShown({ key, url });
      } catch {
        if (alive) setShown({ key, url: null });
      }
    })();
    return () => {
      alive = false;
      if (url) URL.revokeObjectURL(url);
    };
  }, [cfg, fileId, key]);
  const c = theme.colors;
  const current = shown?.key === key ? shown : null;
  if (current?.url) return <img src={current.url} alt={alt} style={{ display: "block", maxWidth, borderRadius: 8 }} />;
  return (
    <div
      role="img"
      aria-label={alt}
      data-state={current ? "failed" : "loading"}
      style={{ width: Math.min(240, maxWidth), height: 120, borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg }}
    />
  );
}
