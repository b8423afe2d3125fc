declare module 'engine-wasm?inline' {
  const dataUrl: string;
  export default dataUrl;
}
