const MAX_BYTES = 32 * 1024 * 1024;
const MAX_BASE64_LENGTH = 4 * Math.ceil(MAX_BYTES / 3);

export function isImportable({ name, size }: File): boolean {
  return name.toLowerCase().endsWith(".zip") && size > 0 && size <= MAX_BYTES;
}

function readDataUrl(file: File): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error("无法读取所选 ZIP 文件，请重新选择。"));
    reader.onabort = () => reject(new Error("读取 ZIP 文件已取消。"));
    reader.readAsDataURL(file);
  });
}

export async function readFileAsBase64(file: File): Promise<string> {
  const url = await readDataUrl(file);
  if (typeof url !== "string" || !url.includes(";base64,")) {
    throw new Error("所选 ZIP 文件未能转换为安装数据。");
  }
  const data = url.slice(url.indexOf(",") + 1);
  // The file may have grown since it was chosen.
  if (data.length > MAX_BASE64_LENGTH) throw new Error("本地 ZIP 超过 32 MiB 大小限制。");
  return data;
}
