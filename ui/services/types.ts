// Records shared by the services and stores of the interface.

export const PARSER_MODES = ["manual", "ai", "syntactic", "semantic"] as const;
export type ParserMode = (typeof PARSER_MODES)[number];

export const PROVIDER_IDS = ["claude", "gpt", "gemini", "ollama"] as const;
export type ProviderId = (typeof PROVIDER_IDS)[number];

export interface Atom {
  id: string;
  title: string;
  body: string;
  parent_id: string | null;
  session_id: string;
  timestamp: number;
  noise: boolean;
  depth: number;
  raw_content: string;
  children_parsed: boolean;
  x?: number | null;
  y?: number | null;
  color?: string | null;
  // In memory only.
  relevant?: boolean;
  unstructured?: boolean;
}

export type SessionOrigin = "internal" | "extension";

export interface Session {
  id: string;
  title: string;
  created_at: number;
  updated_at: number;
  pinned: boolean;
  token_count: number;
  origin: SessionOrigin;
  query?: string | null;
  url?: string | null;
  subtitle?: string | null;
  // In memory only.
  parserMode?: ParserMode;
}

export interface SkiaLink {
  id: string;
  from_id: string;
  to_id: string;
  session_id: string;
  /** Absent when the link has none; never an empty text. */
  note?: string;
}

export type ChatRole = "user" | "assistant";

export interface ChatMessage {
  role: ChatRole;
  content: string;
}

export interface TokenUsage {
  inputTokens: number;
  outputTokens: number;
}

/** One item of a section list: made by the splitters and by the model, turned into atoms. */
export interface SectionItem {
  title: string;
  raw_content: string;
  parent_index?: number;
}

/** What a text looks like to the parser: HTML, a chat transcript, Markdown or plain text. */
export type ContentType = "html" | "chat" | "markdown" | "text";

/** The answer of a chat provider's `send`. */
export interface ChatReply {
  text: string;
  usage: TokenUsage;
}

/** One element of the JSON array that the decomposition prompts ask a model for. */
export interface ModelItem {
  title: string;
  body?: string;
  parent_id?: number | null;
  noise?: boolean;
}

/** Where an atom sits, handed to its model decomposition; ancestors nearest the root first. */
export interface DecompositionContext {
  parentTitle: string;
  parentBody: string;
  ancestorTitles: string[];
}

/** One ancestor of an atom in a chain exploration, the root first. */
export interface ChainEntry {
  title: string;
  text: string;
}

export interface Position {
  x: number;
  y: number;
}

/** The page handed over by the browser extension. */
export interface ExtractPayload {
  html: string;
  source_url: string | null;
  source_title: string | null;
}
