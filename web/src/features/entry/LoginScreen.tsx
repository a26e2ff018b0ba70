// Contract stub: replaced by the real sign-in screen.
import type { HubConfig } from "#/platform/hubConfig";

// The saved account that must sign in again.
export interface ReauthProfile {
  profileId: string;
  serverUrl: string;
  username?: string;
  displayName?: string;
}

export interface LoginScreenProps {
  // Receives the signed-in account; a rejection is shown as
  // "无法保存登录状态：" and its message.
  onSignIn: (cfg: HubConfig) => Promise<void>;
  reauthProfile?: ReauthProfile | null;
  // Re-authentication's "switch to another account"; a rejection's message
  // becomes the screen's error text.
  onCancelReauth?: () => Promise<void>;
  // Given while adding an account: the screen is then the add-account form.
  onCancelAdd?: () => void;
  onBackToLocal?: () => void;
  onOpenTour?: () => void;
}

export function LoginScreen(_props: LoginScreenProps) {
  return <div data-testid="login" />;
}
