// The task's last comments, read with its events every 30 seconds.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchRequirementEvents } from "#/hub/requirements/client";
import type { RequirementPerson } from "#/hub/requirements/people";
import { theme } from "#/platform/appearance/theme";
import { commentsOf, localMinute, readEventsReply, type CommentLine } from "../activity/events";
import { dt } from "./texts";

export const COMMENTS_REFRESH_MS = 30000;

export function Comments({ cfg, taskId, people }: { cfg: HubConfig; taskId: string; people: readonly RequirementPerson[] }) {
  const c = theme.colors;
  const [shown, setShown] = useState<{ taskId: string; shown: CommentLine[]; hidden: number } | null>(null);
  usePoll(
    async () => {
      const reply = readEventsReply(await fetchRequirementEvents(cfg, { limit: 500, requirementId: taskId }));
      setShown({ taskId, ...commentsOf(reply.events, taskId) });
    },
    COMMENTS_REFRESH_MS,
    [cfg.serverUrl, cfg.token, cfg.networkId, taskId],
  );
  const list = shown?.taskId === taskId ? shown : null;
  const nameOf = (line: CommentLine) => {
    if (!line.actor) return dt("comments.someone");
    const p = people.find((q) => q.kind === line.actor!.kind && q.id === line.actor!.id);
    return p?.name || line.actorName || line.actor.id;
  };
  return (
    <section data-testid="task-comments" aria-label={dt("comments.title")}>
      <h3 style={{ margin: "0 0 8px", fontSize: 13, fontWeight: 600, color: c.textSecondary }}>{dt("comments.title")}</h3>
      {list && list.hidden > 0 ? (
        <div data-testid="task-comments-more" style={{ fontSize: 12, color: c.textMuted, marginBottom: 6 }}>
          {dt("comments.more", { n: list.hidden })}
        </div>
      ) : null}
      {list && !list.shown.length ? <div style={{ fontSize: 12, color: c.textMuted }}>{dt("comments.none")}</div> : null}
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        {list?.shown.map((line) => (
          <div key={line.id} data-testid="task-comment" style={{ padding: "8px 10px", borderRadius: 8, background: c.bg, border: `1px solid ${c.border}` }}>
            <div style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textSecondary }}>
              <span style={{ fontWeight: 600, color: c.text }}>{nameOf(line)}</span>
              {line.actor?.kind === "node" ? <span style={{ padding: "0 5px", borderRadius: 4, background: `${c.accent}1a`, color: c.accent, fontSize: 10 }}>{dt("comments.agent")}</span> : null}
              <span style={{ marginLeft: "auto", color: c.textMuted }}>{localMinute(line.atMs)}</span>
            </div>
            <div style={{ marginTop: 4, fontSize: 13, lineHeight: "19px", whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>{line.text}</div>
          </div>
        ))}
      </div>
    </section>
  );
}
