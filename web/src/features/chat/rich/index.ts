export { RichDescriptionEditor } from "./RichDescriptionEditor";
export { richFromMarkdown, richRoundTrip, richSafety, richToMarkdown } from "./richMarkdown";
export { sameAsOpened, type RichSafety } from "./richSafety";
