// How many modal dialogs are open in this window. Every dialog goes through
// the shared Modal component, which counts itself in and out, so the
// notification driver knows whether the user is in the middle of something.
let open = 0;

export function enterModal(): () => void {
  open++;
  let left = false;
  return () => {
    if (left) return;
    left = true;
    open--;
  };
}

export const modalOpen = (): boolean => open > 0;
