// The engine's WebAssembly module, bundled into the page as Base64 (see vite.config.ts).
declare module 'engine-wasm' {
  const base64: string;
  export default base64;
}
