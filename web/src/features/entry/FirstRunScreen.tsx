// Contract stub: replaced by the real first-run screen.
export type FirstRunStage = "preparing" | "migrating" | "starting" | "daemon";

export interface FirstRunScreenProps {
  busy: boolean;
  stage: FirstRunStage | null;
  // Shown in an alert box with every address in it masked; empty for none.
  error: string;
  onStartLocal: () => void;
  onRemote: () => void;
  // Opens the desktop tour; the tour button is drawn only when given.
  onOpenTour?: () => void;
}

export function FirstRunScreen(props: FirstRunScreenProps) {
  return (
    <div data-testid="first-run">
      <button type="button" data-testid="entry-local" disabled={props.busy} onClick={props.onStartLocal} />
      <button type="button" data-testid="entry-remote" disabled={props.busy} onClick={props.onRemote} />
    </div>
  );
}
