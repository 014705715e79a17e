// Filler that should not become atoms, in English (first) and Italian (last).

/** Tested against a whole trimmed paragraph. 6 to 10 have no end anchor: the opening phrase is enough. */
export const NOISE_PARAGRAPH_PATTERNS: readonly RegExp[] = [
  /^(sure|certainly|of course|absolutely|happy to help|great question|glad you asked|no problem)[!,.]?\s*$/i,
  /^(let me know if (you have|there are) (any |more )?questions?)[.!]?\s*$/i,
  /^(feel free to (reach out|ask|contact( me)?|get in touch))[.!]?\s*$/i,
  /^(i hope (this|that) (was |is )?(helpful|useful|clear|what you (were |were looking for|needed)))[.!]?\s*$/i,
  /^(does this (make sense|help|answer your question))[?.!]?\s*$/i,
  /^(if (you found|you('ve)? enjoyed|you liked) this (article|post|content|helpful))/i,
  /^(don't forget to (like|share|subscribe)|like and subscribe|share this (article|post|content))/i,
  /^(leave a comment (below|down below)|let me know in the comments?)/i,
  /^(subscribe (to|for) (my|the|our)|follow (me|us) on|check out my (blog|channel|newsletter))/i,
  /^(hit the (bell|notification)|click the (like|subscribe))/i,
  /^(certo|certamente|assolutamente|con piacere|figurati)[!,.]?\s*$/i,
  /^(fammi sapere se hai (altre |qualche )?domande?)[.!]?\s*$/i,
  /^(spero (che questo|di essere stato) (ti )?(sia stato |abbia |sia )?(utile|chiaro|d'aiuto))[.!]?\s*$/i,
];

/** A filler sentence at the very end of the last paragraph. */
export const NOISE_TAIL_PATTERNS: readonly RegExp[] = [
  /\s+let me know if (you have|there are) (any |more )?questions?\.?\s*$/i,
  /\s+feel free to (reach out|ask|contact( me)?|get in touch)\.?\s*$/i,
  /\s+i hope (this|that) (was |is )?(helpful|useful|clear)\.?\s*$/i,
  /\s+does this (make sense|help)\??\s*$/i,
  /\s+let me know in the comments?\.?\s*$/i,
  /\s+fammi sapere se hai (altre |qualche )?domande?\.?\s*$/i,
];

export const NOISE_PROMPT = [
  "You receive a text. Remove noise content only. Return the cleaned text verbatim — do not rephrase, summarize, or restructure anything.",
  "",
  "Noise to remove:",
  '- Multi-sentence AI openers: "Great question! In this response I\'ll...", "Allow me to explain...", "I\'ll help you with that."',
  "- Consecutive trailing filler: multiple closing paragraphs with encouragement, follow-up offers, social CTAs.",
  "- Standalone filler phrases anywhere in the text.",
  "",
  "Do NOT remove:",
  "- Any content with factual, analytical, or structural value.",
  "- Titles, headings, or structural markers.",
  "- Content that is part of an argument or explanation, even if conversational in tone.",
  "",
  "Return only the cleaned text. No preamble. No explanation. No markdown fences.",
].join("\n");
