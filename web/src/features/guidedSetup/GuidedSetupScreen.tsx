// The guided task set-up: pick a model source, state the goal or pick a
// recipe, review the plan and create the task with its checklist on the
// board. A typed key lives in this component's state only and goes only to
// the checked model address, never through a redirect.
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { loadSetupDirectory, generateSetup, GuidedSetupError } from "#/hub/providers/guidedSetup";
import type { HubProvider } from "#/hub/providers/records";
import { providerFetch } from "#/hub/providers/transport";
import { createRequirementOnHub } from "#/hub/requirements/client";
import { SendTaskError } from "#/hub/send/classify";
import { sendTask } from "#/hub/send/sendTask";
import { fetchScopedStatus } from "#/hub/status";
import { createRequirementBody } from "#/hub/requirements/patch";
import { guidedSetupTranslations } from "#/i18n/tables/guidedSetup";
import { registerTranslations, t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { taskBoard, taskScopeKey } from "#/features/tasks/store/boardStore";
import { fetchAuthMe, type AuthMe } from "#/hub/account/authMe";
import { readHubProviderCatalog, saveHubProviderConfig } from "#/hub/providers/save";
import type { HubProviderProtocol } from "#/hub/providers/records";
import { canSaveModelToHub, HANDOFF_SHOWN, handoffMessage, handoffTargets, type HandoffTarget } from "./handoff";
import { PRESETS, type Preset } from "./presets";
import { checkModelUrl, DRAFT_MS, DRAFT_TOKENS, draftPrompt, GOAL_MAX, looksLikeCredential, modelRequest, MODEL_REPLY_MAX_BYTES, parsePlan, PLAN_MS, PLAN_TOKENS, planPrompt, readLimited, readModelAnswer, RECIPES, sanitizeKey, templatePlan, validPlan, type Plan, type Protocol, type Recipe } from "./rules";

registerTranslations(guidedSetupTranslations);

type Source = { kind: "template" } | { kind: "hub"; provider: HubProvider; model: string } | { kind: "preset"; preset: Preset } | { kind: "custom" };
type Created = { id: string; seq?: number; name: string; matches: boolean };

const recipeSteps = (r: Recipe) => [1, 2, 3].map((n) => t(`setup.recipe.${r}.step${n}`));

export function GuidedSetupScreen({ cfg, onClose, onOpenBoard }: { cfg: HubConfig; onClose(): void; onOpenBoard(): void }) {
  const c = theme.colors;
  const [step, setStep] = useState<1 | 2 | 3>(1);
  const [source, setSource] = useState<Source>({ kind: "template" });
  const [hub, setHub] = useState<{ providers: HubProvider[] } | null | "loading">("loading");
  const [morePresets, setMorePresets] = useState(false);
  const [custom, setCustom] = useState<{ protocol: Protocol; base: string; model: string }>({ protocol: "chat", base: "", model: "" });
  const [key, setKey] = useState("");
  const [sourceError, setSourceError] = useState<string | null>(null);
  const [goal, setGoal] = useState("");
  const [recipe, setRecipe] = useState<Recipe | null>(null);
  const [plan, setPlan] = useState<Plan | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<"plan" | "create" | "drafts" | "handoff" | "save" | null>(null);
  const [drafts, setDrafts] = useState<string[]>([]);
  const [copied, setCopied] = useState(false);
  const [targets, setTargets] = useState<HandoffTarget[] | null>(null);
  const [targetQuery, setTargetQuery] = useState("");
  const [handoff, setHandoff] = useState<{ ok: boolean; text: string } | null>(null);
  const [me, setMe] = useState<AuthMe | null>(null);
  const [modelSave, setModelSave] = useState<{ ok: boolean; text: string } | null>(null);
  const [created, setCreated] = useState<Created | null>(null);
  const [unconfirmed, setUnconfirmed] = useState(false);
  const running = useRef<AbortController | null>(null);
  // One request id per plan: a retry of the create reuses it.
  const clientId = useRef<string>("");

  useEffect(() => {
    const ctl = new AbortController();
    void loadSetupDirectory(cfg, ctl.signal)
      .then((dir) => {
        if (ctl.signal.aborted) return;
        const usable = dir ? dir.providers.filter((p) => p.enabled && p.models.length && p.credential_present && dir.guidedSetupIds.includes(p.id)) : [];
        setHub({ providers: usable });
      })
      .catch(() => !ctl.signal.aborted && setHub(null));
    return () => {
      ctl.abort();
      running.current?.abort();
    };
  }, [cfg]);

  const typedKey = source.kind === "preset" || source.kind === "custom" ? key.trim() : "";

  // The model the plan is asked of, or the problem that keeps it from being used.
  const model = (): { protocol: Protocol; base: string; model: string; key: string } | string => {
    const k = sanitizeKey(key);
    if (!k.ok) return t("setup.keyInvalid");
    const p = source.kind === "preset" ? { protocol: source.preset.protocol, base: source.preset.base, model: source.preset.model } : custom;
    if (source.kind === "preset" && source.preset.needsKey && !k.key) return t("setup.needsKey");
    if (!p.model.trim()) return t("setup.modelInvalid");
    const url = checkModelUrl(p.base.trim(), p.protocol, !!k.key);
    if (!url.ok) return t(url.problem === "insecure" ? "setup.urlInsecure" : "setup.urlInvalid");
    return { protocol: p.protocol, base: url.base, model: p.model.trim(), key: k.key };
  };

  const toGoal = () => {
    if (source.kind === "preset" || source.kind === "custom") {
      const m = model();
      if (typeof m === "string") return setSourceError(m);
    }
    setSourceError(null);
    setStep(2);
  };

  const goalText = () => goal.trim() || (recipe ? t(`setup.recipe.${recipe}.goal`) : "");

  // What the chosen model answers, from the Hub's provider or straight from
  // the model; throws a GuidedSetupError or an Error named by its code.
  const ask = async (request: { kind: "plan"; goal: string } | { kind: "draft"; goal: string; steps: string[]; previous: string }, prompt: string, tokens: number, ms: number, stop: AbortSignal): Promise<string> => {
    if (source.kind === "hub") {
      const answer = await generateSetup(cfg, source.provider, { ...request, model: source.model }, stop);
      // The Hub's answer is held to the same rules as a model's.
      if (answer.length > 16000 || looksLikeCredential(answer)) throw new GuidedSetupError("unavailable");
      return answer;
    }
    const m = model();
    if (typeof m === "string") throw new Error(m);
    const call = modelRequest(m.protocol, m.base, m.model, m.key, prompt, tokens);
    const signal = AbortSignal.any([stop, AbortSignal.timeout(ms)]);
    let response: Response;
    try {
      response = await providerFetch(call.url, { ...call.init, signal }, true);
    } catch {
      throw new Error(stop.aborted ? "stopped" : signal.aborted ? "timeout" : "network");
    }
    const body = await readLimited(response, MODEL_REPLY_MAX_BYTES);
    if (body === null) throw new Error("bad_response");
    let parsed: unknown = null;
    try {
      parsed = JSON.parse(body);
    } catch {
      parsed = null;
    }
    const read = readModelAnswer(m.protocol, response.status, parsed);
    if (!read.ok) throw new Error(read.error);
    return read.text;
  };

  const failureText = (e: unknown): string => {
    const code = e instanceof GuidedSetupError ? (e.code === "invalid_input" ? "goal" : e.code) : e instanceof Error ? e.message : "unavailable";
    // A check of the form already speaks for itself.
    return /^[a-z_]+$/.test(code) ? t(`setup.err.${code}`) : code;
  };

  // One call per remaining step, each given the drafts before it.
  const makeDrafts = async () => {
    if (!plan || busy) return;
    const ctl = new AbortController();
    running.current = ctl;
    setBusy("drafts");
    setError(null);
    const done = [...drafts];
    try {
      for (let i = done.length; i < plan.steps.length; i++) {
        const text = await ask({ kind: "draft", goal: plan.goal, steps: plan.steps, previous: done.join("\n\n") }, draftPrompt(plan, i, done), DRAFT_TOKENS, DRAFT_MS, ctl.signal);
        if (looksLikeCredential(text, typedKey)) throw new Error("invalid");
        done.push(text.trim());
        setDrafts([...done]);
      }
    } catch (e) {
      if (!ctl.signal.aborted) setError(failureText(e));
    } finally {
      if (running.current === ctl) running.current = null;
      setBusy(null);
    }
  };

  const loadTargets = async () => {
    try {
      const status = await fetchScopedStatus(cfg);
      setTargets(handoffTargets(Array.isArray(status.sessions) ? status.sessions : []));
    } catch {
      setTargets([]);
    }
  };
  useEffect(() => {
    if (created) void fetchAuthMe(cfg).then(setMe, () => setMe(null));
    if (created) void loadTargets();
    // Read once the task exists.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [created?.id]);

  // The target is checked again just before sending: it may have gone.
  const handOff = async (alias: string) => {
    if (!created || !plan || busy) return;
    setBusy("handoff");
    setHandoff(null);
    try {
      const status = await fetchScopedStatus(cfg, { alias });
      const still = handoffTargets(Array.isArray(status.sessions) ? status.sessions : []).some((x) => x.alias === alias);
      if (!still) {
        setHandoff({ ok: false, text: t("setup.err.target_changed") });
        void loadTargets();
        return;
      }
      const reply = await sendTask(cfg, alias, handoffMessage(created, plan));
      setHandoff({ ok: true, text: t(reply.queued === true ? "setup.handoffQueued" : "setup.handoffSent", { agent: alias }) });
    } catch (e) {
      if (e instanceof SendTaskError && e.code === "alias_offline") setHandoff({ ok: true, text: t("setup.handoffQueued", { agent: alias }) });
      else setHandoff({ ok: false, text: t("setup.err.network") });
    } finally {
      setBusy(null);
    }
  };

  // The user's own model, kept as one of the Hub's providers; the write is
  // believed only once the Hub's catalogue lists it.
  const saveModel = async () => {
    const m = model();
    if (typeof m === "string" || busy) return;
    setBusy("save");
    setModelSave(null);
    const id = `guide-${clientId.current}`;
    const protocol: HubProviderProtocol = m.protocol === "responses" ? "openai-responses" : m.protocol === "chat" ? "openai-chat-completions" : "anthropic-messages";
    try {
      await saveHubProviderConfig(cfg, { id, label: m.model, baseUrl: m.base, models: m.model, key: m.key, enabled: true, protocol, revision: 0 });
      const catalogue = await readHubProviderCatalog(cfg);
      const ok = !!catalogue?.some((p) => p.id === id);
      setModelSave({ ok, text: ok ? t("setup.modelSaved") : t("setup.modelSaveFailed") });
    } catch {
      setModelSave({ ok: false, text: t("setup.modelSaveFailed") });
    } finally {
      setBusy(null);
    }
  };
  const modelForSave = source.kind === "preset" || source.kind === "custom" ? model() : null;
  const mayKeepModel = !!modelForSave && typeof modelForSave !== "string" && canSaveModelToHub({ modelBase: modelForSave.base, key: modelForSave.key, hubUrl: cfg.serverUrl, networkId: cfg.networkId, me });

  const makePlan = async () => {
    const g = goalText();
    setError(null);
    if (!g || looksLikeCredential(g, typedKey)) return setError(t("setup.err.goal"));
    clientId.current = crypto.randomUUID();
    setCreated(null);
    setUnconfirmed(false);
    if (source.kind === "template") {
      setPlan(templatePlan(g, recipeSteps(recipe ?? "organize")));
      return setStep(3);
    }
    const ctl = new AbortController();
    running.current = ctl;
    setBusy("plan");
    try {
      const answer = await ask({ kind: "plan", goal: g }, planPrompt(g), PLAN_TOKENS, PLAN_MS, ctl.signal);
      const p = parsePlan(answer, g, typedKey);
      if (!p) throw new Error("invalid");
      setPlan(p);
      setStep(3);
    } catch (e) {
      if (ctl.signal.aborted) return;
      setError(failureText(e));
    } finally {
      if (running.current === ctl) running.current = null;
      setBusy(null);
    }
  };

  const create = async () => {
    if (!plan || busy) return;
    const p = { ...plan, title: plan.title.trim(), steps: plan.steps.map((s) => s.trim()) };
    if (!validPlan(p, typedKey)) return setError(t("setup.planInvalid"));
    setError(null);
    setBusy("create");
    try {
      const body = createRequirementBody({ name: p.title, description: p.goal, checklist: p.steps, priority: "normal", assignee: "", due: "", column: "pool", clientId: clientId.current }, cfg.networkId);
      const task = await createRequirementOnHub(cfg, body);
      const scope = taskScopeKey(cfg);
      const s = taskBoard.get();
      if (s.scope === scope) taskBoard.patch(scope, { items: [task, ...s.items.filter((x) => x.id !== task.id)] });
      // Drafts follow the plan only when the board holds it as planned.
      const matches = task.name === p.title && (task.checklist ?? []).map((x) => x.text).join("\n") === p.steps.join("\n");
      setCreated({ id: task.id, seq: task.seq ?? undefined, name: task.name, matches });
      setDrafts([]);
      setUnconfirmed(false);
    } catch {
      setUnconfirmed(true);
    } finally {
      setBusy(null);
    }
  };

  const button = (primary: boolean) =>
    ({ padding: "7px 16px", borderRadius: 8, border: `1px solid ${primary ? c.accent : c.border}`, background: primary ? c.accent : c.card, color: primary ? "#ffffff" : c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }) as const;
  const choice = (on: boolean) =>
    ({ padding: "8px 12px", borderRadius: 8, border: `1px solid ${on ? c.accent : c.border}`, background: on ? `${c.accent}14` : c.card, color: on ? c.accent : c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer", textAlign: "left" }) as const;
  const input = { width: "100%", boxSizing: "border-box", padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 } as const;
  const label = (text: string, body: ReactNode) => (
    <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12, color: c.textSecondary }}>
      {text}
      {body}
    </label>
  );
  const note = (text: string, testId: string) => (
    <div data-testid={testId} role="alert" style={{ fontSize: 12, color: c.failed, marginTop: 8 }}>
      {text}
    </div>
  );
  const pickSource = (s: Source) => {
    setSource(s);
    setSourceError(null);
  };

  let body: ReactNode;
  if (step === 1) {
    const presets = PRESETS.filter((p) => p.primary || morePresets);
    body = (
      <>
        {hub === "loading" ? <div style={{ fontSize: 12, color: c.textMuted }}>{t("setup.hubLoading")}</div> : null}
        {hub && hub !== "loading" && hub.providers.length ? (
          <section>
            <h3 style={{ fontSize: 13, margin: "0 0 8px" }}>{t("setup.hubModels")}</h3>
            <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
              {hub.providers.flatMap((p) =>
                p.models.map((m) => (
                  <button type="button" key={`${p.id}/${m}`} data-testid="setup-hub-model" aria-pressed={source.kind === "hub" && source.provider.id === p.id && source.model === m} onClick={() => pickSource({ kind: "hub", provider: p, model: m })} style={choice(source.kind === "hub" && source.provider.id === p.id && source.model === m)}>
                    {p.label || p.id} · {m}
                  </button>
                )),
              )}
            </div>
          </section>
        ) : null}
        <section>
          <h3 style={{ fontSize: 13, margin: "12px 0 8px" }}>{t("setup.presets")}</h3>
          <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
            {presets.map((p) => (
              <button type="button" key={p.id} data-testid={`setup-preset-${p.id}`} aria-pressed={source.kind === "preset" && source.preset.id === p.id} onClick={() => pickSource({ kind: "preset", preset: p })} style={choice(source.kind === "preset" && source.preset.id === p.id)}>
                {p.id === "local" ? t("setup.preset.local") : p.name}
              </button>
            ))}
            <button type="button" data-testid="setup-custom" aria-pressed={source.kind === "custom"} onClick={() => pickSource({ kind: "custom" })} style={choice(source.kind === "custom")}>
              {t("setup.custom")}
            </button>
            {!morePresets ? (
              <button type="button" onClick={() => setMorePresets(true)} style={{ ...choice(false), border: "none", color: c.accent }}>
                {t("setup.morePresets")}
              </button>
            ) : null}
          </div>
        </section>
        {source.kind === "custom" ? (
          <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(220px, 1fr))", gap: 10, marginTop: 12 }}>
            {label(
              t("setup.protocol"),
              <select data-testid="setup-protocol" value={custom.protocol} onChange={(e) => setCustom({ ...custom, protocol: e.target.value as Protocol })} style={input}>
                {(["responses", "chat", "anthropic"] as const).map((p) => (
                  <option key={p} value={p}>
                    {t(`setup.protocol.${p}`)}
                  </option>
                ))}
              </select>,
            )}
            {label(t("setup.baseUrl"), <input data-testid="setup-base-url" value={custom.base} spellCheck={false} onChange={(e) => setCustom({ ...custom, base: e.target.value })} placeholder="https://api.example.com/v1" style={input} />)}
            {label(t("setup.modelId"), <input data-testid="setup-model-id" value={custom.model} spellCheck={false} onChange={(e) => setCustom({ ...custom, model: e.target.value })} style={input} />)}
          </div>
        ) : null}
        {source.kind === "preset" || source.kind === "custom" ? (
          <div style={{ marginTop: 10, maxWidth: 420 }}>
            {label(t("setup.apiKey"), <input data-testid="setup-api-key" type="password" autoComplete="off" value={key} onChange={(e) => setKey(e.target.value)} placeholder={t("setup.keyHint")} style={input} />)}
          </div>
        ) : null}
        {sourceError ? note(sourceError, "setup-source-error") : null}
        <div style={{ display: "flex", gap: 10, marginTop: 16, alignItems: "center" }}>
          <button type="button" data-testid="setup-next" onClick={toGoal} style={button(true)}>
            {t("setup.next")}
          </button>
          <button
            type="button"
            data-testid="setup-templates-only"
            onClick={() => {
              pickSource({ kind: "template" });
              setStep(2);
            }}
            style={{ border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}
          >
            {t("setup.templatesOnly")}
          </button>
        </div>
      </>
    );
  } else if (step === 2) {
    body = (
      <>
        {label(
          t("setup.goal"),
          <textarea data-testid="setup-goal" value={goal} maxLength={GOAL_MAX} rows={4} onChange={(e) => setGoal(e.target.value)} placeholder={recipe ? t(`setup.recipe.${recipe}.goal`) : ""} style={{ ...input, resize: "vertical", lineHeight: "20px" }} />,
        )}
        <div style={{ fontSize: 11, color: c.textMuted, textAlign: "right" }}>{t("setup.goalCount", { n: [...goal].length })}</div>
        <div style={{ fontSize: 12, color: c.textSecondary, margin: "8px 0 6px" }}>{t("setup.recipes")}</div>
        <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
          {RECIPES.map((r) => (
            <button type="button" key={r} data-testid={`setup-recipe-${r}`} aria-pressed={recipe === r} onClick={() => setRecipe(recipe === r ? null : r)} style={choice(recipe === r)}>
              {t(`setup.recipe.${r}`)}
            </button>
          ))}
        </div>
        {error ? note(error, "setup-error") : null}
        <div style={{ display: "flex", gap: 10, marginTop: 16, alignItems: "center" }}>
          {busy === "plan" ? (
            <>
              <span style={{ fontSize: 13, color: c.textSecondary }}>{t("setup.generating")}</span>
              <button type="button" data-testid="setup-stop" onClick={() => running.current?.abort()} style={button(false)}>
                {t("setup.stop")}
              </button>
            </>
          ) : (
            <button type="button" data-testid="setup-make-plan" onClick={() => void makePlan()} style={button(true)}>
              {source.kind === "template" ? t("setup.previewTemplate") : t("setup.generate")}
            </button>
          )}
        </div>
      </>
    );
  } else if (plan) {
    body = (
      <>
        <h3 style={{ fontSize: 14, margin: "0 0 10px" }}>{t("setup.review")}</h3>
        {label(t("setup.planTitle"), <input data-testid="setup-plan-title" value={plan.title} maxLength={120} disabled={!!created} onChange={(e) => setPlan({ ...plan, title: e.target.value })} style={input} />)}
        <div style={{ fontSize: 12, color: c.textSecondary, margin: "12px 0 6px" }}>{t("setup.steps")}</div>
        <ol style={{ margin: 0, padding: 0, listStyle: "none", display: "flex", flexDirection: "column", gap: 6 }}>
          {plan.steps.map((s, i) => (
            <li key={i} style={{ display: "flex", gap: 8, alignItems: "center" }}>
              <span style={{ fontSize: 12, color: c.textMuted, minWidth: 44 }}>{t("setup.stepLabel", { n: i + 1 })}</span>
              <input data-testid="setup-plan-step" aria-label={t("setup.stepLabel", { n: i + 1 })} value={s} disabled={!!created} onChange={(e) => setPlan({ ...plan, steps: plan.steps.map((x, j) => (j === i ? e.target.value : x)) })} style={input} />
            </li>
          ))}
        </ol>
        <div style={{ fontSize: 12, color: c.textMuted, marginTop: 10 }}>{t("setup.saveNote")}</div>
        {error ? note(error, "setup-error") : null}
        {unconfirmed ? note(t("setup.unconfirmed"), "setup-unconfirmed") : null}
        {created ? (
          <div data-testid="setup-created" role="status" style={{ marginTop: 14, display: "flex", alignItems: "center", gap: 10, fontSize: 13, color: c.running }}>
            {t("setup.created", { seq: created.seq ?? "", name: created.name })}
            <button type="button" data-testid="setup-open-board" onClick={onOpenBoard} style={button(false)}>
              {t("setup.openBoard")}
            </button>
          </div>
        ) : null}
        {created && created.matches && source.kind !== "template" ? (
          <section data-testid="setup-drafts" style={{ marginTop: 16 }}>
            <div style={{ display: "flex", gap: 10, alignItems: "center" }}>
              {busy === "drafts" ? (
                <>
                  <span style={{ fontSize: 13, color: c.textSecondary }}>{t("setup.drafting", { n: drafts.length + 1 })}</span>
                  <button type="button" data-testid="setup-stop" onClick={() => running.current?.abort()} style={button(false)}>
                    {t("setup.stop")}
                  </button>
                </>
              ) : drafts.length < plan.steps.length ? (
                <button type="button" data-testid="setup-make-drafts" onClick={() => void makeDrafts()} style={button(false)}>
                  {t("setup.drafts")}
                </button>
              ) : null}
              {drafts.length ? (
                <button
                  type="button"
                  data-testid="setup-copy-drafts"
                  onClick={() => {
                    const text = drafts.map((d, i) => `${i + 1}. ${plan.steps[i]}\n${d}`).join("\n\n");
                    void navigator.clipboard.writeText(text).then(
                      () => setCopied(true),
                      () => setCopied(false),
                    );
                  }}
                  style={button(false)}
                >
                  {copied ? t("setup.copied") : t("setup.copy")}
                </button>
              ) : null}
            </div>
            {drafts.map((d, i) => (
              <div key={i} data-testid="setup-draft" style={{ marginTop: 10, border: `1px solid ${c.border}`, borderRadius: 8, padding: "8px 10px" }}>
                <div style={{ fontSize: 12, color: c.textSecondary, marginBottom: 4 }}>{t("setup.draftStep", { n: i + 1, step: plan.steps[i] })}</div>
                <div style={{ fontSize: 13, lineHeight: "20px", whiteSpace: "pre-wrap", wordBreak: "break-word" }}>{d}</div>
              </div>
            ))}
          </section>
        ) : null}
        {created && mayKeepModel ? (
          <div style={{ display: "flex", alignItems: "center", gap: 10, marginTop: 14 }}>
            {modelSave?.ok ? null : (
              <button type="button" data-testid="setup-save-model" disabled={!!busy} onClick={() => void saveModel()} style={button(false)}>
                {t("setup.saveModel")}
              </button>
            )}
            {modelSave ? (
              <span data-testid="setup-save-model-result" role="status" style={{ fontSize: 12, color: modelSave.ok ? c.running : c.failed }}>
                {modelSave.text}
              </span>
            ) : null}
          </div>
        ) : null}
        {created ? (
          <section data-testid="setup-handoff" style={{ marginTop: 18 }}>
            <h3 style={{ fontSize: 13, margin: "0 0 8px" }}>{t("setup.handoff")}</h3>
            {targets === null ? (
              <div style={{ fontSize: 12, color: c.textMuted }}>{t("setup.handoffLoading")}</div>
            ) : targets.length ? (
              <>
                <input data-testid="setup-handoff-search" value={targetQuery} onChange={(e) => setTargetQuery(e.target.value)} placeholder={t("setup.handoffSearch")} style={{ ...input, maxWidth: 280 }} />
                <div style={{ display: "flex", flexWrap: "wrap", gap: 8, marginTop: 8 }}>
                  {targets
                    .filter((x) => !targetQuery.trim() || x.alias.toLowerCase().includes(targetQuery.trim().toLowerCase()))
                    .slice(0, HANDOFF_SHOWN)
                    .map((x) => (
                      <button type="button" key={x.alias} data-testid="setup-handoff-target" data-alias={x.alias} disabled={!!busy} onClick={() => void handOff(x.alias)} style={choice(false)}>
                        {t("setup.handoffTo", { agent: x.alias })}
                      </button>
                    ))}
                </div>
              </>
            ) : (
              <div style={{ fontSize: 12, color: c.textMuted }}>{t("setup.handoffNone")}</div>
            )}
            {handoff ? (
              <div data-testid="setup-handoff-result" role="status" style={{ fontSize: 12, marginTop: 8, color: handoff.ok ? c.running : c.failed }}>
                {handoff.text}
              </div>
            ) : null}
          </section>
        ) : null}
        {created ? null : (
          <div style={{ display: "flex", gap: 10, marginTop: 14 }}>
            <button type="button" data-testid={unconfirmed ? "setup-retry" : "setup-create"} disabled={busy === "create"} onClick={() => void create()} style={button(true)}>
              {busy === "create" ? t("setup.creating") : unconfirmed ? t("setup.retry") : t("setup.create")}
            </button>
          </div>
        )}
      </>
    );
  }

  return (
    <div data-testid="guided-setup" data-step={step} style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "20px 24px", fontFamily: UI_FONT_FAMILY, color: c.text, background: c.card }}>
      <div style={{ maxWidth: 720, margin: "0 auto" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <h1 style={{ margin: 0, fontSize: 18, fontWeight: 600 }}>{t("setup.title")}</h1>
          <span data-testid="setup-step" style={{ fontSize: 12, color: c.textMuted }}>
            {t("setup.stepOf", { n: step })} · {t(`setup.step.${step}`)}
          </span>
          <span style={{ flex: 1 }} />
          {step > 1 && !busy ? (
            <button type="button" data-testid="setup-back" onClick={() => setStep((step - 1) as 1 | 2)} style={button(false)}>
              {t("setup.back")}
            </button>
          ) : null}
          <button type="button" data-testid="setup-close" onClick={onClose} style={button(false)}>
            {t("setup.close")}
          </button>
        </div>
        <p style={{ margin: "4px 0 18px", fontSize: 13, color: c.textSecondary }}>{t("setup.subtitle")}</p>
        {body}
      </div>
    </div>
  );
}
