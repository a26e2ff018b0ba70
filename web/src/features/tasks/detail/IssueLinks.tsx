// The task's GitHub issues: open, unlink, bind a new one; each change saves
// the whole list at once, one save at a time. The Hub's sync source is shown
// apart and cannot be unlinked here.
import { useState } from "react";
import type { RequirementPatch } from "#/hub/requirements/patch";
import type { Task } from "#/hub/requirements/rows";
import { issueLabel, issuePageUrl, issuesForWrite, type IssueLink } from "#/hub/requirements/values/issues";
import { openExternal } from "#/features/chat/markdown/openExternal";
import { theme } from "#/platform/appearance/theme";
import type { Msg } from "../texts";
import { addIssue, ISSUE_BAD_INPUT, ISSUE_DUPLICATE, ISSUE_TOO_MANY, issueSaveError, syncSource } from "./issueEdit";
import { linkButton, smallButton, textInput } from "./detailStyles";
import { dt } from "./texts";

const ERROR_KEY: Record<string, string> = {
  [ISSUE_BAD_INPUT]: "issue.badInput",
  [ISSUE_DUPLICATE]: "issue.duplicate",
  [ISSUE_TOO_MANY]: "issue.tooMany",
  "关联未保存，请重试。": "issue.failed",
  "Hub 拒绝了 Issue 关联（invalid_issues），请检查链接后重试。": "issue.rejected",
};

type Save = (patch: RequirementPatch) => Promise<{ ok: true } | { ok: false; error: Msg }>;

export function IssueLinks({ task, editable, save }: { task: Task; editable: boolean; save: Save }) {
  const c = theme.colors;
  const [adding, setAdding] = useState(false);
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  const source = syncSource(task.externalUrl);
  if (task.issues === undefined) return <div style={{ fontSize: 12, color: c.textMuted }}>{dt("issue.noSupport")}</div>;
  const issues = task.issues;

  const write = async (list: IssueLink[]) => {
    if (busy) return false;
    setBusy(true);
    setError(null);
    const r = await save({ issues: issuesForWrite(list) });
    setBusy(false);
    if (!r.ok) setError(ERROR_KEY[issueSaveError(r.error.text)]);
    return r.ok;
  };
  const bind = async () => {
    const next = addIssue(issues, text);
    if (!next.ok) return setError(ERROR_KEY[next.error]);
    if (await write(next.list)) {
      setAdding(false);
      setText("");
    }
  };
  const open = async (i: { repo: string; number: number }) => setOpenFailed(!(await openExternal(issuePageUrl(i))));
  const row = (i: { repo: string; number: number; title?: string }, removable: boolean) => (
    <div key={issueLabel(i)} data-testid="task-issue" style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13, padding: "2px 0" }}>
      <span style={{ fontFamily: "ui-monospace, monospace", fontSize: 12 }}>{issueLabel(i)}</span>
      {i.title ? <span style={{ color: c.textSecondary, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", minWidth: 0 }}>{i.title}</span> : null}
      <span style={{ flex: 1 }} />
      <button type="button" onClick={() => void open(i)} style={linkButton()}>
        {dt("issue.open")}
      </button>
      {removable && editable ? (
        <button type="button" aria-label={dt("issue.unlink", { issue: issueLabel(i) })} disabled={busy} onClick={() => void write(issues.filter((x) => issueLabel(x) !== issueLabel(i)))} style={{ ...linkButton(), color: c.textSecondary, fontSize: 14 }}>
          ×
        </button>
      ) : null}
    </div>
  );

  return (
    <div data-testid="task-issues">
      {source ? (
        <div style={{ marginBottom: 4 }}>
          <div style={{ fontSize: 11, color: c.textMuted }}>{dt("issue.syncSource")}</div>
          {row(source, false)}
        </div>
      ) : null}
      {issues.map((i) => row(i, true))}
      {editable ? (
        adding ? (
          <div style={{ display: "flex", gap: 6, marginTop: 4, flexWrap: "wrap" }}>
            <input
              data-testid="task-issue-input"
              autoFocus
              value={text}
              placeholder={dt("issue.placeholder")}
              onChange={(e) => setText(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter") {
                  e.preventDefault();
                  void bind();
                }
              }}
              style={textInput(!!error)}
            />
            <button type="button" data-testid="task-issue-bind" disabled={busy} onClick={() => void bind()} style={smallButton(true)}>
              {dt("issue.bind")}
            </button>
            <button type="button" onClick={() => {
                setAdding(false);
                setText("");
                setError(null);
              }} style={smallButton()}>
              {dt("issue.cancel")}
            </button>
          </div>
        ) : (
          <button type="button" data-testid="task-issue-add" onClick={() => setAdding(true)} style={{ ...linkButton(), marginTop: 4 }}>
            {dt("issue.add")}
          </button>
        )
      ) : null}
      {busy ? <div style={{ fontSize: 11, color: c.textMuted, marginTop: 4 }}>{dt("issue.saving")}</div> : null}
      {error ? (
        <div role="alert" data-testid="task-issue-error" style={{ fontSize: 11, color: c.failed, marginTop: 4 }}>
          {dt(error)}
        </div>
      ) : null}
      {openFailed ? <div role="alert" style={{ fontSize: 11, color: c.failed, marginTop: 4 }}>{dt("issue.openFailed")}</div> : null}
      {editable ? <div style={{ fontSize: 11, color: c.textMuted, marginTop: 4 }}>{dt("issue.hint")}</div> : null}
    </div>
  );
}
