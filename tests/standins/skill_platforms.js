// SkillHub, ModelScope and their object storage under their real names, as someone behind a proxy
// reaches them. The application's allow-list and certificate checks run unchanged.

import { createHash } from "node:crypto";
import https from "node:https";
import { text } from "node:stream/consumers";
import { createAuthority } from "./certificates.js";
import { listen } from "./loopback.js";
import { startProxy } from "./proxy.js";
import { answer } from "./relay.js";
import { zip } from "./zip.js";

const SKILLHUB = "api.skillhub.cn";
const MODELSCOPE = "modelscope.cn";
export const STORAGE = "skills-1250000000.cos.ap-guangzhou.myqcloud.com";

/** A SKILL.md. `entries` are further lines of its front matter. */
export const skillText = (
  name,
  { description = `What ${name} does`, entries = [], body = "" } = {},
) => ["---", `name: ${name}`, `description: ${description}`, ...entries, "---", body].join("\n");

/**
 * A skill of a platform. `files` is its package; the platform hosts the SKILL.md at the top of it,
 * if there is one. Only SkillHub knows `version` and `labels`. `title` is its display name.
 */
export const hostedSkill = (source, name, properties = {}) => ({
  source,
  namespace: "acme",
  name,
  description: `What ${name} does`,
  author: "Acme",
  version: "1.0.0",
  files: { "SKILL.md": skillText(name) },
  ...properties,
});

/** What the application calls a hosted skill. */
export const identityOf = ({ source, namespace, name }) => ({
  source,
  remote_id: source === "skillhub" ? name : `${namespace}/${name}`,
  namespace,
});

/** The commit of a ModelScope skill, which changes with its files. */
export const commitOf = ({ files }) => createHash("sha1").update(zip(files)).digest("hex");

/** How ModelScope wraps every answer. */
export const envelope = (Data) => ({
  Code: 200,
  Data,
  Message: "success",
  RequestId: "standin",
  Success: true,
});

export const redirect = (location) => answer(302, "", { location });

const space = ({ namespace, name }) => ({
  handle: namespace,
  publicSlug: name,
  canonicalName: `@${namespace}/${name}`,
});

const skillhubEntry = (skill) => ({
  slug: skill.name,
  displayName: skill.title,
  description_zh: skill.description,
  labels: skill.labels,
});

const modelscopeEntry = (skill) => ({
  Path: skill.namespace,
  Name: skill.name,
  DisplayName: skill.title,
  Description: skill.description,
  SourceDeveloper: skill.author,
});

function matches(skills, words, page, size) {
  const all = skills.filter((s) => [s.name, s.title, s.description].join().includes(words));
  return { total: all.length, shown: all.slice((page - 1) * size, page * size) };
}

// Each route has a pattern for the method, host and path, and makes its handler from the skill that
// the request names, the request, and the platform's skills.
const ROUTES = {
  "skillhub search": [
    `GET ${SKILLHUB}/api/skills`,
    (_, { query }, skills) => {
      const { total, shown } = matches(skills, query.keyword, query.page, query.pageSize);
      const entries = shown.map((skill) => ({
        ...skillhubEntry(skill),
        namespace: space(skill),
        version: skill.version,
        ownerName: skill.author,
      }));
      return answer(200, { code: 0, data: { skills: entries, total } });
    },
  ],
  "skillhub detail": [
    `GET ${SKILLHUB}/api/v1/skills/:slug`,
    (skill) =>
      answer(200, {
        skill: skillhubEntry(skill),
        namespace: space(skill),
        owner: { displayName: skill.author },
        latestVersion: { version: skill.version },
      }),
  ],
  "skillhub text": [
    `GET ${SKILLHUB}/api/v1/skills/:slug/file`,
    ({ files }, { query }) => (files[query.path] ? answer(200, files[query.path]) : answer(404)),
  ],
  "skillhub versions": [
    `GET ${SKILLHUB}/api/v1/skills/:slug/versions`,
    ({ namespace, name, version }) => {
      const versions = [{ version, createdAt: 1767225600000, changelog: `发布 ${version}` }];
      return answer(200, { namespace, slug: name, versions: version ? versions : [] });
    },
  ],
  "skillhub package": [
    `GET ${SKILLHUB}/api/v1/download`,
    ({ namespace, name }) => redirect(`https://${STORAGE}/${namespace}/${name}/package.zip`),
  ],
  "skillhub storage": [
    `GET ${STORAGE}/:namespace/:slug/package.zip`,
    ({ files, version }) =>
      answer(200, zip({ "_meta.json": JSON.stringify({ version }), ...files })),
  ],
  "modelscope search": [
    `PUT ${MODELSCOPE}/api/v1/dolphin/skills`,
    (_, { body }, skills) => {
      const { Query, PageNumber, PageSize } = JSON.parse(body);
      const { total, shown } = matches(skills, Query, PageNumber, PageSize);
      return answer(200, envelope({ SkillList: shown.map(modelscopeEntry), TotalCount: total }));
    },
  ],
  "modelscope detail": [
    `GET ${MODELSCOPE}/api/v1/skills/:namespace/:slug`,
    (skill) =>
      answer(200, envelope({ ...modelscopeEntry(skill), ReadMeContent: skill.files["SKILL.md"] })),
  ],
  "modelscope commit": [
    `GET ${MODELSCOPE}/api/v1/skills/:namespace/:slug/repo/files`,
    (skill) => answer(200, envelope({ LatestCommitter: { Id: commitOf(skill) } })),
  ],
  "modelscope package": [
    `GET ${MODELSCOPE}/skills/:namespace/:slug/archive/zip/:revision`,
    (skill) => {
      const wrapped = Object.entries(skill.files).map(([path, content]) => [
        `${skill.name}-${commitOf(skill)}/${path}`,
        content,
      ]);
      const archive = zip(Object.fromEntries(wrapped), commitOf(skill));
      return answer(200, Buffer.concat([archive, Buffer.from(JSON.stringify(envelope(null)))]));
    },
  ],
};

function handlerFor(platforms, request) {
  const line = `${request.method} ${request.url.host}${request.url.pathname}`;
  for (const [route, [pattern, makeHandler]] of Object.entries(ROUTES)) {
    const match = line.match(`^${pattern.replace(/:(\w+)/g, "(?<$1>[^/]+)")}$`);
    if (!match) continue;
    request.route = route;
    if (platforms.routes[route]) return platforms.routes[route];

    const { namespace, slug } = { ...request.query, ...match.groups };
    const skills = platforms.skills.filter(({ source }) => route.startsWith(source));
    const skill = skills.find((s) => s.namespace === namespace && s.name === slug);
    return skill || route.endsWith("search") ? makeHandler(skill, request, skills) : answer(404);
  }
  return answer(404);
}

/**
 * Keeps its certificates under `directory`. Give the application `product` and `env`, and turn its
 * `no_proxy` off. These options stay properties of the result, and may be changed at any time:
 *
 * - `skills`: what the platforms offer, as `hostedSkill` makes them.
 * - `routes`: handlers `(request, response)` that take over the routes above, by their names.
 *
 * `requests` holds `{ route, method, url, query, headers, body }` for all that came in, and
 * `tunnels` what the proxy was asked for. It refuses every other host.
 */
export async function startSkillPlatforms(directory, { skills = [], routes = {} } = {}) {
  const hosts = [SKILLHUB, MODELSCOPE, STORAGE];
  const authority = createAuthority(directory);
  const serve = ({ method, url: path, headers }, body, response) => {
    const url = new URL(`https://${headers.host}${path}`);
    const request = { method, url, query: Object.fromEntries(url.searchParams), headers, body };
    platforms.requests.push(request);
    handlerFor(platforms, request)(request, response);
  };
  const server = await listen(
    https.createServer(authority.issue(...hosts), (incoming, response) => {
      text(incoming).then(
        (body) => serve(incoming, body, response),
        () => response.destroy(),
      );
    }),
  );
  const proxy = await startProxy((host) => hosts.includes(host) && server.port);

  const platforms = {
    skills,
    routes,
    requests: [],
    tunnels: proxy.requests,
    env: { HTTPS_PROXY: proxy.url },
    product: {
      skillhub_api_url: `https://${SKILLHUB}`,
      skillhub_web_url: "https://skillhub.cn",
      modelscope_url: `https://${MODELSCOPE}`,
      skill_domains: ["skillhub.cn", MODELSCOPE, "myqcloud.com"],
      ca_file: authority.caFile,
    },
    close: () => Promise.all([proxy.close(), server.close()]),
  };
  return platforms;
}
