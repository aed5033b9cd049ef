export const SPLASH_TEXT = {
  initial: '正在初始化...',
  checking: '正在检查运行环境...',
  ready: '准备就绪',
} as const;

/** The failed state's line; an empty error text reads as "未知错误". */
export function startupErrorText(message: string): string {
  return `启动错误: ${message || '未知错误'}`;
}
