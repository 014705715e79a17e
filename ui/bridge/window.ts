import { invoke } from "./core";

export interface LogicalSize {
  width: number;
  height: number;
}

/** The window that shows this page, through the shell's window commands. */
export const currentWindow = {
  title: () => invoke<string>("plugin:window|title"),
  innerSize: () => invoke<LogicalSize>("plugin:window|inner_size"),
  isVisible: () => invoke<boolean>("plugin:window|is_visible"),
  isFocused: () => invoke<boolean>("plugin:window|is_focused"),
};
