// The tag manager: new tags (under a parent when the Hub has the tag tree),
// renaming (into an existing name merges) and deleting. Each op is sent
// once; the board follows through afterTagOp / afterTagCreated.
import { useMemo, useState, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { tagDepth, TAG_TREE_MAX_LEVELS } from "#/hub/requirements/tagCatalog";
import type { TagOp } from "#/hub/requirements/tagOps";
import { createTag, fetchTagCatalog, runTagOp } from "#/hub/requirements/tags";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/taskSide";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { useTaskBoard } from "../store/boardStore";
import { currentMatcher, loadPinyin, onPinyinReady } from "./nameMatch";
import { useSideCatalog } from "./sideCatalog";
import { tagUsage } from "./sideFilter";
import { afterTagCreated, afterTagOp, mergePlan } from "./tagActions";
import { boardFor, nextTagColor } from "./tagBoard";

const field = () => ({
  padding: "6px 9px",
  border: `1px solid ${theme.colors.border}`,
  borderRadius: 7,
  background: theme.colors.card,
  color: theme.colors.text,
  fontFamily: UI_FONT_FAMILY,
  fontSize: 13,
});

const buttonStyle = (tone: "plain" | "primary" | "danger" = "plain") => ({
  padding: "5px 11px",
  border: tone === "plain" ? `1px solid ${theme.colors.border}` : "none",
  borderRadius: 7,
  background: tone === "primary" ? theme.colors.accent : tone === "danger" ? theme.colors.failed : "transparent",
  color: tone === "plain" ? theme.colors.text : "#ffffff",
  fontFamily: UI_FONT_FAMILY,
  fontSize: 12.5,
  fontWeight: 550,
  cursor: "pointer",
});

type Editing = { kind: "rename"; tag: string; draft: string } | { kind: "delete"; tag: string } | null;


export type TagManagerStart = { kind: "rename" | "delete" | "child"; tag: string } | null;

// `start` opens the manager on one tag's rename, delete confirmation or a
// new child under it (the sidebar row menu's entries).
export function TagManager({ cfg, scope, start = null, onClose }: { cfg: HubConfig; scope: string; start?: TagManagerStart; onClose(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const catalog = useSideCatalog(scope);
  const items = useTaskBoard((s) => (s.scope === scope ? s.items : null));
  const capabilities = useTaskBoard((s) => (s.scope === scope ? s.capabilities : null));
  const usage = useMemo(() => tagUsage(items ?? []), [items]);
  const [query, setQuery] = useState("");
  const [name, setName] = useState("");
  const [parent, setParent] = useState(start?.kind === "child" ? start.tag : "");
  const [editing, setEditing] = useState<Editing>(() =>
    start?.kind === "rename" ? { kind: "rename", tag: start.tag, draft: start.tag } : start?.kind === "delete" ? { kind: "delete", tag: start.tag } : null,
  );
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  // Selection mode: the ticked tags in the order ticked, the merge target and
  // whether the confirmation shows.
  const [selected, setSelected] = useState<string[] | null>(null);
  const [target, setTarget] = useState("");
  const [confirming, setConfirming] = useState(false);
  const tree = (capabilities ?? []).includes("tag_tree");
  const board = boardFor(cfg, scope);
  const match = useSyncExternalStore(onPinyinReady, currentMatcher);
  const tags = (catalog?.tags ?? []).filter((n) => match(n, query));

  const create = async () => {
    setBusy(true);
    setError("");
    const result = await createTag(cfg, catalog, capabilities ?? [], name, parent || null);
    setBusy(false);
    if (!result.ok) return setError(t(result.error));
    setName("");
    setParent("");
    await afterTagCreated(board, result.tag);
  };
  const run = async (op: TagOp) => {
    setBusy(true);
    setError("");
    const result = await runTagOp(cfg, op);
    setBusy(false);
    if (!result.ok) {
      setError(t(result.error));
      if (result.reload) {
        const fresh = await fetchTagCatalog(cfg);
        if (fresh) board.setCatalog(fresh);
      }
      return;
    }
    setEditing(null);
    if (op.op === "merge") {
      setSelected([]);
      setConfirming(false);
    }
    await afterTagOp(board, op);
  };
  const countOf = (tag: string) => usage.get(tag) ?? catalog?.counts.get(tag) ?? 0;
  const plan = selected ? mergePlan(selected, target, countOf) : null;
  const tick = (tag: string) => {
    setConfirming(false);
    setSelected((s) => (s ? (s.includes(tag) ? s.filter((n) => n !== tag) : [...s, tag]) : s));
  };
  const rename = (from: string, draft: string) => {
    const to = draft.trim();
    if (to === from) return setEditing(null);
    void run(catalog?.tags.includes(to) ? { op: "merge", from: [from], to } : { op: "rename", from, to });
  };

  return (
    <Modal label={t("side.manageTags")} onClose={onClose} width={480} testId="tag-manager">
      <div style={{ display: "flex", alignItems: "center", marginBottom: 12 }}>
        <h2 style={{ margin: 0, flex: 1, fontSize: 16, fontWeight: 600 }}>{t("side.manageTags")}</h2>
        <button type="button" data-testid="tag-manager-close" onClick={onClose} style={buttonStyle()}>
          {t("projects.close")}
        </button>
      </div>
      <div style={{ display: "flex", gap: 8 }}>
        <input
          data-testid="tag-new-name"
          placeholder={t("tags.newName")}
          aria-label={t("side.newTag")}
          value={name}
          autoFocus={start?.kind === "child"}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void create();
          }}
          style={{ ...field(), flex: 1, minWidth: 0 }}
        />
        {tree ? (
          <select data-testid="tag-new-parent" aria-label={t("tags.parent")} value={parent} onChange={(e) => setParent(e.target.value)} style={{ ...field(), width: 140 }}>
            <option value="">{t("tags.noParent")}</option>
            {(catalog?.tags ?? [])
              .filter((n) => catalog && tagDepth(catalog, n) + 1 < TAG_TREE_MAX_LEVELS)
              .map((n) => (
                <option key={n} value={n}>
                  {n}
                </option>
              ))}
          </select>
        ) : null}
        <button type="button" data-testid="tag-create" disabled={busy} onClick={() => void create()} style={buttonStyle("primary")}>
          {t("side.newTag")}
        </button>
      </div>
      {error ? (
        <div role="alert" data-testid="tag-manager-error" style={{ marginTop: 8, fontSize: 12.5, color: c.failed }}>
          {error}
        </div>
      ) : null}
      <input
        data-testid="tag-manager-search"
        type="search"
        placeholder={t("tagMgr.search")}
        aria-label={t("tagMgr.search")}
        value={query}
        onFocus={() => void loadPinyin()}
        onChange={(e) => setQuery(e.target.value)}
        style={{ ...field(), width: "100%", boxSizing: "border-box", marginTop: 14 }}
      />
      {catalog && catalog.tags.length > 1 ? (
        <div data-testid="tag-select-bar" style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 8, marginTop: 10, fontSize: 12.5, color: c.textSecondary }}>
          {selected ? (
            <>
              <span data-testid="tag-selected-count">{t("tagMgr.selected", { n: selected.length })}</span>
              {plan ? (
                <>
                  <label style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
                    {t("tagMgr.mergeInto")}
                    <select data-testid="tag-merge-target" value={plan.to} onChange={(e) => setTarget(e.target.value)} style={{ ...field(), padding: "3px 6px", fontSize: 12 }}>
                      {selected.map((n) => (
                        <option key={n} value={n}>
                          {n}
                        </option>
                      ))}
                    </select>
                  </label>
                  <button type="button" data-testid="tag-merge" disabled={busy} onClick={() => setConfirming(true)} style={buttonStyle("primary")}>
                    {t("tagMgr.merge", { n: selected.length })}
                  </button>
                </>
              ) : (
                <span>{t("tagMgr.selectHint")}</span>
              )}
              <button
                type="button"
                data-testid="tag-select-done"
                onClick={() => {
                  setSelected(null);
                  setConfirming(false);
                }}
                style={{ ...buttonStyle(), marginLeft: "auto" }}
              >
                {t("tagMgr.selectDone")}
              </button>
            </>
          ) : (
            <button type="button" data-testid="tag-select-mode" onClick={() => setSelected([])} style={buttonStyle()}>
              {t("tagMgr.selectMode")}
            </button>
          )}
        </div>
      ) : null}
      {plan && confirming ? (
        <div data-testid="tag-merge-confirm" style={{ marginTop: 8, padding: 10, borderRadius: 8, border: `1px solid ${c.border}` }}>
          <div style={{ fontSize: 12.5, color: c.textSecondary, marginBottom: 8 }}>
            {t("tagMgr.mergeBody", { tags: [plan.to, ...plan.from].map((n) => `「${n}」`).join("、"), n: plan.tasks })}
          </div>
          <div style={{ display: "flex", gap: 8 }}>
            <button type="button" data-testid="tag-merge-go" disabled={busy} onClick={() => void run({ op: "merge", from: plan.from, to: plan.to })} style={buttonStyle("primary")}>
              {t("tagMgr.merge", { n: selected?.length ?? 0 })}
            </button>
            <button type="button" onClick={() => setConfirming(false)} style={buttonStyle()}>
              {t("tags.cancel")}
            </button>
          </div>
        </div>
      ) : null}
      <div style={{ display: "flex", flexDirection: "column", gap: 4, marginTop: 8 }}>
        {catalog && !catalog.tags.length ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("side.noTags")}</div> : null}
        {tags.map((tag) => {
          const n = countOf(tag);
          const color = catalog?.colors.get(tag) ?? null;
          if (editing?.tag === tag && editing.kind === "delete") {
            return (
              <div key={tag} data-testid={`tag-delete-confirm-${tag}`} style={{ padding: 10, borderRadius: 8, border: `1px solid ${c.border}` }}>
                <div style={{ fontSize: 13, fontWeight: 600 }}>{t("tagMgr.deleteTitle", { tag })}</div>
                <div style={{ fontSize: 12.5, color: c.textSecondary, margin: "4px 0 8px" }}>{t("tagMgr.deleteBody", { n })}</div>
                <div style={{ display: "flex", gap: 8 }}>
                  <button type="button" data-testid={`tag-delete-go-${tag}`} disabled={busy} onClick={() => void run({ op: "delete", tag })} style={buttonStyle("danger")}>
                    {t("tagMgr.deleteGo", { n })}
                  </button>
                  <button type="button" onClick={() => setEditing(null)} style={buttonStyle()}>
                    {t("tags.cancel")}
                  </button>
                </div>
              </div>
            );
          }
          return (
            <div key={tag} data-testid={`tag-row-${tag}`} role="group" aria-label={t("tagMgr.actions", { tag })} style={{ display: "flex", gap: 8, alignItems: "center", minHeight: 30 }}>
              {selected ? (
                <input type="checkbox" data-testid={`tag-select-${tag}`} aria-label={t("tagMgr.select", { tag })} checked={selected.includes(tag)} onChange={() => tick(tag)} style={{ margin: 0 }} />
              ) : null}
              <button
                type="button"
                data-testid={`tag-color-${tag}`}
                aria-label={t("tagMgr.color", { tag })}
                title={color ? t("tagMgr.color", { tag }) : t("tagMgr.noColor")}
                disabled={busy}
                onClick={() => void run({ op: "color", tag, color: nextTagColor(color) })}
                style={{ width: 16, height: 16, flex: "none", padding: 0, borderRadius: 8, border: color ? "none" : `1.5px dashed ${c.textMuted}`, background: color ?? "transparent", cursor: "pointer" }}
              />
              {editing?.tag === tag && editing.kind === "rename" ? (
                <input
                  autoFocus
                  data-testid={`tag-rename-${tag}`}
                  aria-label={t("tagMgr.rename", { tag })}
                  title={t("tagMgr.renameHint")}
                  value={editing.draft}
                  onChange={(e) => setEditing({ ...editing, draft: e.target.value })}
                  onKeyDown={(e) => {
                    if (e.key === "Enter") rename(tag, editing.draft);
                    if (e.key === "Escape") {
                      e.stopPropagation();
                      setEditing(null);
                    }
                  }}
                  style={{ ...field(), flex: 1, minWidth: 0 }}
                />
              ) : (
                <span style={{ flex: 1, minWidth: 0, fontSize: 13, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{tag}</span>
              )}
              <span style={{ fontSize: 11.5, color: c.textMuted, fontVariantNumeric: "tabular-nums" }}>{n}</span>
              {editing?.tag === tag && editing.kind === "rename" ? null : (
                <>
                  <button type="button" data-testid={`tag-rename-open-${tag}`} onClick={() => setEditing({ kind: "rename", tag, draft: tag })} style={buttonStyle()}>
                    {t("tagMgr.renameShort")}
                  </button>
                  {tree && catalog ? (
                    <select
                      data-testid={`tag-parent-${tag}`}
                      aria-label={t("tagMgr.reparent", { tag })}
                      value={catalog.parents.get(tag) ?? ""}
                      disabled={busy}
                      onChange={(e) => void run({ op: "reparent", tag, parent: e.target.value || null })}
                      style={{ ...field(), width: 110, padding: "4px 6px", fontSize: 12 }}
                    >
                      <option value="">{t("tagMgr.toRoot")}</option>
                      {catalog.tags
                        .filter((n) => n !== tag)
                        .map((n) => (
                          <option key={n} value={n}>
                            {n}
                          </option>
                        ))}
                    </select>
                  ) : null}
                  <button type="button" data-testid={`tag-delete-${tag}`} onClick={() => setEditing({ kind: "delete", tag })} style={buttonStyle()}>
                    {t("tagMgr.delete")}
                  </button>
                </>
              )}
            </div>
          );
        })}
      </div>
      {editing?.kind === "rename" ? <div style={{ marginTop: 8, fontSize: 12, color: c.textMuted }}>{t("tagMgr.renameHint")}</div> : null}
    </Modal>
  );
}
