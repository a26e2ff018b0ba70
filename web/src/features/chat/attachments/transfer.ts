// Files that arrive by paste or drop. A transfer's file list is the usual
// source; some sources (screenshots pasted from another program) only give
// items of kind "file", so those are read when the list is empty. A file
// without a name or type still needs both to be shown and uploaded.
export const PASTED_IMAGE_NAME = "pasted-image.png";
export const PASTED_FILE_NAME = "pasted-file";
const UNKNOWN_TYPE = "application/octet-stream";

export interface TransferLike {
  files?: ArrayLike<File> | null;
  items?: ArrayLike<{ kind: string; getAsFile(): File | null }> | null;
}

function named(file: File): File {
  const type = file.type || UNKNOWN_TYPE;
  if (file.name && file.type) return file;
  const name = file.name || (type.startsWith("image/") ? PASTED_IMAGE_NAME : PASTED_FILE_NAME);
  return new File([file], name, { type, lastModified: file.lastModified });
}

export function filesFromTransfer(transfer: TransferLike | null | undefined): File[] {
  if (!transfer) return [];
  const listed = Array.from(transfer.files ?? []);
  if (listed.length) return listed.map(named);
  const out: File[] = [];
  for (const item of Array.from(transfer.items ?? [])) {
    if (item.kind !== "file") continue;
    const file = item.getAsFile();
    if (file) out.push(named(file));
  }
  return out;
}

// A drag carries files when its types name them; only then does the
// composer take the drop (text dragged in goes to the text field as usual).
export const dragCarriesFiles = (types: readonly string[] | null | undefined) => !!types && Array.from(types).includes("Files");
