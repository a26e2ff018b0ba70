// One pick through a hidden file input. "Nothing picked" comes from the
// input's cancel event, or, where the engine has none, from the window
// getting its focus back without a change soon after, so the page never
// stays in "choosing" after the dialog closed.
export const PICK_FOCUS_GRACE_MS = 500;

export function pickFile(input: HTMLInputElement): Promise<File | null> {
  return new Promise((resolve) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (file: File | null) => {
      input.removeEventListener("change", onChange);
      input.removeEventListener("cancel", onCancel);
      window.removeEventListener("focus", onFocus);
      if (timer) clearTimeout(timer);
      resolve(file);
    };
    const onChange = () => finish(input.files?.[0] ?? null);
    const onCancel = () => finish(null);
    const onFocus = () => {
      timer = setTimeout(() => finish(null), PICK_FOCUS_GRACE_MS);
    };
    input.value = "";
    input.addEventListener("change", onChange);
    input.addEventListener("cancel", onCancel);
    window.addEventListener("focus", onFocus);
    input.click();
  });
}
