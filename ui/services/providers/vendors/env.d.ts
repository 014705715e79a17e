// Build settings of the test build: where the three HTTPS vendors are reached.
// Unset in the released program, which then uses the vendors' own addresses.
interface ImportMetaEnv {
  readonly VITE_ANTHROPIC_BASE_URL?: string;
  readonly VITE_OPENAI_BASE_URL?: string;
  readonly VITE_GOOGLE_BASE_URL?: string;
}
