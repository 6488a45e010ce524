const MAX_BYTES = 32 * 1024 * 1024;
const MAX_BASE64_LENGTH = 4 * Math.ceil(MAX_BYTES / 3);

const WRONG_NAME = "请选择 .zip 文件：所选文件的名称不以 .zip 结尾。";
const WRONG_SIZE = "请选择非空的 .zip 文件，大小上限为 32 MiB：所选文件为空或超过上限。";
const UNREADABLE = "请选择可读取的 .zip 文件：所选文件无法读取，可能已被移走或没有读取权限。";

/**
 * Why the file cannot be a package, as far as its name and size tell; null when it may be one. A
 * file that cannot be read may also have no size to tell, so an empty one is refused once read.
 */
export function refusalBeforeReading({ name, size }: File): string | null {
  if (!name.toLowerCase().endsWith(".zip")) return WRONG_NAME;
  return size > MAX_BYTES ? WRONG_SIZE : null;
}

function readDataUrl(file: File): Promise<unknown> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error(UNREADABLE));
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
  if (data === "") throw new Error(WRONG_SIZE);
  // The file may have grown since it was chosen.
  if (data.length > MAX_BASE64_LENGTH) throw new Error("本地 ZIP 超过 32 MiB 大小限制。");
  return data;
}
