// The character classes that the inline rules share: where a bare address
// stops, and what counts as a word around "_". CJK text has no blanks
// between words, so an address or an underscore mark must stop at it.

const CJK_SCRIPT = /\p{Script=Han}|\p{Script=Hiragana}|\p{Script=Katakana}|\p{Script=Hangul}/u;
// CJK symbols and punctuation, and the full-width forms ("（", "，", "："),
// up to the half-width katakana.
const CJK_PUNCTUATION = /[\u3000-\u303f\uff00-\uff65]/u;
const LETTER_OR_DIGIT = /\p{L}|\p{N}/u;

export const isCjkPunctuation = (char: string): boolean => CJK_PUNCTUATION.test(char);

// A CJK character of any kind, punctuation included: a bare address ends
// before it.
export const isCjkStop = (char: string): boolean => char !== "" && (CJK_SCRIPT.test(char) || CJK_PUNCTUATION.test(char));

export const isLetterOrDigit = (char: string): boolean => char !== "" && LETTER_OR_DIGIT.test(char);

// Letters, digits and CJK other than its punctuation: "_" inside such a run
// is part of a name, not a mark.
export const isWordChar = (char: string): boolean => char !== "" && !CJK_PUNCTUATION.test(char) && (LETTER_OR_DIGIT.test(char) || CJK_SCRIPT.test(char));
