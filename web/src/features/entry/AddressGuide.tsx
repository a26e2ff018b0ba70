import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { tint } from "./entryStyle";
import "./entryTexts";
import { SparkIcon, TeamIcon, WifiIcon } from "./icons";

export interface AddressGuideProps {
  // Beside the form, in the wide card's panel: the guide carries its own title.
  beside: boolean;
  // The screen can go back to the local-workspace choice.
  canGoBack: boolean;
}

export function AddressGuide({ beside, canGoBack }: AddressGuideProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const items = [
    { Icon: TeamIcon, title: "setup.teamTitle", body: "setup.teamAddress" },
    { Icon: WifiIcon, title: "setup.lanTitle", body: "setup.addressGuide" },
    { Icon: SparkIcon, title: "setup.noHubTitle", body: canGoBack ? "setup.localBack" : "setup.noHub" },
  ];
  return (
    <section
      data-testid="entry-guide"
      style={{
        display: "flex",
        flexDirection: "column",
        gap: beside ? 18 : 12,
        ...(beside ? {} : { padding: 14, borderRadius: 12, background: tint(c.accent, 0.06), border: `1px solid ${tint(c.accent, 0.2)}` }),
      }}
    >
      {beside && <h2 style={{ margin: "0 0 4px", fontSize: 20, lineHeight: 1.3, fontWeight: 700 }}>{t("entry.guideTitle")}</h2>}
      {items.map(({ Icon, title, body }) => (
        <div key={title} style={{ display: "flex", gap: 12, alignItems: "flex-start" }}>
          <span
            style={{
              flex: "none",
              display: "flex",
              alignItems: "center",
              justifyContent: "center",
              width: beside ? 36 : 28,
              height: beside ? 36 : 28,
              borderRadius: beside ? 10 : 8,
              background: beside ? c.card : tint(c.accent, 0.12),
              border: beside ? `1px solid ${c.border}` : "none",
              color: c.accent,
            }}
          >
            <Icon size={beside ? 19 : 16} />
          </span>
          <div style={{ minWidth: 0, display: "flex", flexDirection: "column", gap: 2 }}>
            <span style={{ fontSize: beside ? 14 : 13, fontWeight: 600, color: c.text }}>{t(title)}</span>
            <span style={{ fontSize: beside ? 13 : 12, lineHeight: 1.55, color: c.textSecondary, overflowWrap: "anywhere" }}>{t(body)}</span>
          </div>
        </div>
      ))}
    </section>
  );
}
