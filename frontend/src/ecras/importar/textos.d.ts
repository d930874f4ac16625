// The export tool's texts travel inside the front-end as raw strings.
declare module "*?raw" {
  const texto: string;
  export default texto;
}
