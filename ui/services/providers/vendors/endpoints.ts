// Base addresses of the vendors' APIs. The three HTTPS ones can be pointed
// elsewhere by the test build (VITE_* build variables) so that a fake vendor
// on the loopback answers; the local Ollama server keeps its fixed address.

function base(configured: string | undefined, fallback: string): string {
  return (configured || fallback).replace(/\/+$/, "");
}

export function anthropicBaseUrl(): string {
  return base(import.meta.env.VITE_ANTHROPIC_BASE_URL, "https://api.anthropic.com");
}

export function openaiBaseUrl(): string {
  return base(import.meta.env.VITE_OPENAI_BASE_URL, "https://api.openai.com");
}

export function googleBaseUrl(): string {
  return base(import.meta.env.VITE_GOOGLE_BASE_URL, "https://generativelanguage.googleapis.com");
}

export const OLLAMA_ADDRESS = "http://localhost:11434";
export const OLLAMA_BASE_URL = `${OLLAMA_ADDRESS}/v1`;
export const OLLAMA_UNREACHABLE = `Connection error: the local Ollama server at ${OLLAMA_ADDRESS} could not be reached. It must be running (ollama serve).`;
