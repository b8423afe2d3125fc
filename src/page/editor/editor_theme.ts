// The editor's look, pinned here rather than left to the library's base theme, plus the search panel
// and go-to-line dialog. Selectors mirror the base theme's where its own are more specific.
import { EditorView } from '@codemirror/view';
import { TEXT_COLOUR } from './highlight_styles';

const EASE_03 = 'all 0.3s ease';
const EASE_02 = 'all 0.2s ease';
const GREY = '#6c757d';

export const editorTheme = EditorView.theme({
  '&': { height: '100%', color: TEXT_COLOUR },
  // Drawn inside the editor's box: the pane around it clips anything outside.
  '&.cm-focused': { outline: '1px dotted #212121', outlineOffset: '-1px' },
  '.cm-scroller': { fontFamily: 'monospace', lineHeight: '1.4', overflow: 'auto' },
  '.cm-content': { padding: '4px 0' },
  '.cm-line': { padding: '0 2px 0 6px' },
  '.cm-placeholder': { color: '#888' },

  // Gutters: line numbers, then fold markers.
  '.cm-gutters': { backgroundColor: '#f5f5f5', color: '#6c6c6c', borderRight: '1px solid #ddd' },
  '.cm-lineNumbers .cm-gutterElement': { padding: '0 3px 0 5px', minWidth: '20px', textAlign: 'right' },
  '.cm-gutterElement.cm-activeLineGutter': { backgroundColor: '#e2f2ff' },
  '.cm-foldGutter .cm-gutterElement': { cursor: 'pointer' },
  '.cm-foldPlaceholder': {
    backgroundColor: '#eee',
    border: '1px solid #ddd',
    color: '#888',
    borderRadius: '.2em',
    margin: '0 1px',
    padding: '0 1px',
    cursor: 'pointer',
  },

  '.cm-line.cm-activeLine': { backgroundColor: '#cceeff44' },

  // Cursor and selection (drawn by the editor, not the browser).
  '.cm-cursor, .cm-dropCursor': { borderLeft: '1.2px solid black' },
  '& > .cm-scroller > .cm-selectionLayer .cm-selectionBackground': { background: '#d9d9d9' },
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground': { background: '#d7d4f0' },

  '.cm-specialChar': { color: 'red' },

  // Bracket and tag matching marks show only while focused.
  '&.cm-focused .cm-matchingBracket': { backgroundColor: '#328c8252' },
  '&.cm-focused .cm-nonmatchingBracket': { backgroundColor: '#bb555544' },
  '&:not(.cm-focused) .cm-matchingBracket, &:not(.cm-focused) .cm-nonmatchingBracket': { backgroundColor: 'transparent' },

  '.cm-selectionMatch': { backgroundColor: '#99ff7780' },
  '.cm-searchMatch .cm-selectionMatch': { backgroundColor: 'transparent' },
  '.cm-searchMatch': { backgroundColor: '#ffff0054' },
  '.cm-searchMatch.cm-searchMatch-selected': { backgroundColor: '#ff6a0054' },

  // Panels along the bottom (search, go to line, diagnostics).
  '.cm-panels': { backgroundColor: '#f5f5f5' },
  '.cm-panels.cm-panels-bottom': { borderTop: '1px solid #ddd' },

  // Search panel.
  '.cm-panel.cm-search': { padding: '10px', position: 'relative' },
  '.cm-panel.cm-search .cm-button': {
    backgroundColor: '#fff',
    backgroundImage: 'none',
    color: GREY,
    border: `1px solid ${GREY}`,
    borderRadius: '8px',
    fontSize: '14px',
    padding: '6px 12px',
    margin: '8px',
    textAlign: 'center',
    cursor: 'pointer',
    transition: EASE_03,
  },
  '.cm-panel.cm-search .cm-button:active': { backgroundImage: 'none', transform: 'translateY(2px)' },
  '.cm-panel.cm-search .cm-textfield': {
    backgroundColor: '#fff',
    border: '1px solid #e0e0e0',
    borderRadius: '8px',
    fontSize: '14px',
    padding: '7px 8px',
    margin: '0.2em 0.6em 0.2em 0',
    verticalAlign: 'middle',
    transition: 'border-color 0.3s, box-shadow 0.3s',
  },
  '.cm-panel.cm-search .cm-textfield:focus': {
    outline: 'none',
    borderColor: GREY,
    boxShadow: '0 0 0 3px #4361ee33',
  },
  '.cm-panel.cm-search label': {
    display: 'inline-block',
    position: 'relative',
    height: '40px',
    lineHeight: '40px',
    fontSize: '14px',
    color: GREY,
    whiteSpace: 'nowrap',
    textIndent: '28px',
    margin: '0.2em 20px 0.2em 0',
    cursor: 'pointer',
    userSelect: 'none',
    verticalAlign: 'middle',
    transition: EASE_02,
  },
  // The option boxes are drawn here instead of the system check box.
  '.cm-panel.cm-search input[type=checkbox]': {
    appearance: 'none',
    WebkitAppearance: 'none',
    position: 'absolute',
    left: '0',
    top: '9px',
    width: '22px',
    height: '22px',
    margin: '0',
    boxSizing: 'border-box',
    border: '1px solid #aaa',
    borderRadius: '5px',
    backgroundColor: '#fff',
    cursor: 'pointer',
    transition: EASE_02,
  },
  '.cm-panel.cm-search input[type=checkbox]:hover': {
    borderColor: GREY,
    boxShadow: '0 0 0 3px #4a6ee01a',
  },
  '.cm-panel.cm-search input[type=checkbox]:checked': {
    backgroundColor: GREY,
    borderColor: GREY,
  },
  '.cm-panel.cm-search input[type=checkbox]:checked::after': {
    content: '""',
    position: 'absolute',
    left: '7px',
    top: '2px',
    width: '4px',
    height: '10px',
    boxSizing: 'content-box',
    borderStyle: 'solid',
    borderColor: '#fff',
    borderWidth: '0 2px 2px 0',
    transform: 'rotate(45deg)',
  },
  '.cm-panel.cm-search [name=close]': {
    position: 'absolute',
    top: '0',
    right: '4px',
    backgroundColor: 'transparent',
    border: 'none',
    font: 'inherit',
    padding: '0',
    margin: '0',
    cursor: 'pointer',
  },

  // Go-to-line dialog: the editor's plain controls.
  '.cm-dialog': { padding: '2px 6px 4px', position: 'relative' },
  '.cm-dialog label': { fontSize: '80%' },
  '.cm-dialog .cm-button': {
    backgroundImage: 'linear-gradient(#eff1f5, #d9d9df)',
    border: '1px solid #888',
    borderRadius: '1px',
    fontSize: '70%',
    padding: '.2em 1em',
  },
  '.cm-dialog .cm-button:active': { backgroundImage: 'linear-gradient(#b4b4b4, #d0d3d6)' },
  '.cm-dialog .cm-textfield': {
    border: '1px solid silver',
    backgroundColor: '#fff',
    fontSize: '70%',
    padding: '.2em .5em',
  },
});
