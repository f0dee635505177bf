// The PDF generator's browser build and its font table carry no type declarations of their own.
declare module 'pdfmake/build/pdfmake.js' {
  const pdfMake: unknown;
  export default pdfMake;
}
declare module 'pdfmake/build/vfs_fonts.js' {
  const polices: Record<string, string>;
  export default polices;
}
