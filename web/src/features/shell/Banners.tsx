// The banners above the content: the pin-carry offer and the weak-password
// warning. Both are one line with their actions at the end.
import { useState, type ReactNode } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { acceptPinCarry, dismissPinCarry, pinCarryOffer, readPinCarryDismissed, storedPinLists, type PinCarryOffer } from "./pins";
import "./texts";

function Banner({ testId, tone, text, children }: { testId: string; tone: "info" | "warning"; text: string; children: ReactNode }) {
  const c = theme.colors;
  const colour = tone === "warning" ? c.blocked : c.accent;
  return (
    <div
      role="status"
      data-testid={testId}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 12,
        margin: "10px 16px 0",
        padding: "9px 12px 9px 14px",
        borderRadius: 10,
        background: `color-mix(in srgb, ${colour} 10%, ${c.card})`,
        border: `1px solid color-mix(in srgb, ${colour} 30%, ${c.border})`,
        color: c.text,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 13,
        lineHeight: 1.5,
      }}
    >
      <span aria-hidden style={{ width: 6, height: 6, borderRadius: "50%", background: colour, flex: "none" }} />
      <span style={{ flex: 1, minWidth: 0 }}>{text}</span>
      <span style={{ display: "flex", gap: 6, flex: "none" }}>{children}</span>
    </div>
  );
}

function BannerButton({ primary, onPress, children, testId }: { primary?: boolean; onPress(): void; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onPress}
      style={{
        padding: "4px 12px",
        borderRadius: 7,
        border: primary ? "none" : `1px solid ${c.border}`,
        background: primary ? c.accent : "transparent",
        color: primary ? c.card : c.textSecondary,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 12.5,
        fontWeight: 600,
        cursor: "pointer",
      }}
    >
      {children}
    </button>
  );
}

export function WeakPasswordBanner({ onChange }: { onChange(): void }) {
  const { t } = useTranslation();
  return (
    <Banner testId="weak-password-banner" tone="warning" text={t("shell.weakPassword")}>
      <BannerButton primary onPress={onChange} testId="weak-password-change">
        {t("shell.weakPasswordAction")}
      </BannerButton>
    </Banner>
  );
}

export function PinCarryBanner({ profileId, onPinsChanged }: { profileId: string | undefined; onPinsChanged?(pins: string[]): void }) {
  const { t } = useTranslation();
  const [offer, setOffer] = useState<{ profileId: string | undefined; value: PinCarryOffer | null }>(() => ({
    profileId,
    value: pinCarryOffer(profileId, storedPinLists(), readPinCarryDismissed()),
  }));
  const current = offer.profileId === profileId ? offer.value : pinCarryOffer(profileId, storedPinLists(), readPinCarryDismissed());
  if (!current || !profileId) return null;
  const close = () => setOffer({ profileId, value: null });
  return (
    <Banner
      testId="pin-carry-banner"
      tone="info"
      text={t("shell.pinCarry", { profile: current.fromProfile ?? t("shell.pinCarryOther"), count: current.pins.length })}
    >
      <BannerButton
        primary
        testId="pin-carry-accept"
        onPress={() => {
          const pins = acceptPinCarry(profileId, current);
          close();
          onPinsChanged?.(pins);
        }}
      >
        {t("shell.pinCarryAccept")}
      </BannerButton>
      <BannerButton
        testId="pin-carry-dismiss"
        onPress={() => {
          dismissPinCarry(profileId, current);
          close();
        }}
      >
        {t("shell.pinCarryDismiss")}
      </BannerButton>
    </Banner>
  );
}
