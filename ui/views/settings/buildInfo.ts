// The version and the outside addresses shown in the settings dialog. The
// addresses are settings of the build (VITE_* variables), with these defaults.

export const APP_VERSION = "1.0.4";

function configured(value: string | undefined, fallback: string): string {
  return value || fallback;
}

export const API_KEY_PAGES = {
  anthropic: configured(
    import.meta.env.VITE_ANTHROPIC_KEYS_URL,
    "https://console.anthropic.com/settings/keys",
  ),
  openai: configured(import.meta.env.VITE_OPENAI_KEYS_URL, "https://platform.openai.com/api-keys"),
  google: configured(
    import.meta.env.VITE_GOOGLE_KEYS_URL,
    "https://aistudio.google.com/app/apikey",
  ),
};

export const SITE_URL = configured(import.meta.env.VITE_SITE_URL, "https://tavro.cloud");
export const FEEDBACK_EMAIL = configured(
  import.meta.env.VITE_FEEDBACK_EMAIL,
  "feedback@tavro.cloud",
);

/** The site's domain name, shown as its link label. */
export function siteDomain(url: string): string {
  try {
    return new URL(url).hostname;
  } catch {
    return url;
  }
}
