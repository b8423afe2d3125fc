// The editor's interface texts that this program translates; every other built-in text stays English.
export const EDITOR_PHRASES: Readonly<Record<string, string>> = {
  Find: '查找',
  Replace: '替换',
  next: '下一个',
  previous: '上一个',
  all: '所有',
  'match case': '区分大小写',
  regexp: '正则表达式',
  'by word': '单词',
  replace: '替换',
  'replace all': '替换全部',
  close: '关闭',
  'current match': '当前匹配',
  'on line': '位于行',
  'replaced match on line $': '已替换位于第$行的匹配项',
  'replaced $ matches': '已替换$个匹配项',
};
