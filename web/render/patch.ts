// Brings the document in line with new markup while keeping the elements that are still wanted, and
// with them all that only they know: scroll offsets, open sections, the caret, the undo history, a
// running transition, and a click whose button is down but not yet up.

import { elementKey } from "../html";

export function patch(root: Element, model: DocumentFragment) {
  patchChildren(root, model);
  resetFields(root);
}

/** Siblings of one kind stand in for each other, in their order. */
function kindOf(node: Node): string {
  if (!(node instanceof Element)) return node.nodeName;
  return `${node.nodeName} ${elementKey(node) ?? node.getAttribute("class")}`;
}

function patchChildren(parent: Element, model: ParentNode) {
  let [node, wanted] = [parent.firstChild, model.firstChild];
  // Nearly always the same nodes stand in the same order.
  while (node && wanted && kindOf(node) === kindOf(wanted)) {
    patchNode(node, wanted);
    [node, wanted] = [node.nextSibling, wanted.nextSibling];
  }
  if (node || wanted) rearrange(parent, siblingsFrom(node), siblingsFrom(wanted));
}

function siblingsFrom(first: ChildNode | null): ChildNode[] {
  const nodes = [];
  for (let node = first; node; node = node.nextSibling) nodes.push(node);
  return nodes;
}

/** Turns the last children of `parent` into the wanted ones. None is moved: it would be reset. */
function rearrange(parent: Element, present: ChildNode[], wanted: ChildNode[]) {
  // How many more nodes of each kind are still ahead than are still wanted.
  const surplus = new Map<string, number>();
  const count = (node: Node, change: number) => {
    const kind = kindOf(node);
    surplus.set(kind, (surplus.get(kind) ?? 0) + change);
  };
  const isSpare = (node: Node) => node instanceof Text || (surplus.get(kindOf(node)) ?? 0) > 0;
  for (const node of present) count(node, 1);
  for (const node of wanted) count(node, -1);

  let next = present[0] ?? null;
  const drop = (node: ChildNode) => {
    next = node.nextSibling;
    count(node, -1);
    node.remove();
  };
  for (const node of wanted) {
    const kind = kindOf(node);
    while (next && kindOf(next) !== kind && isSpare(next)) drop(next);
    if (next && kindOf(next) === kind) {
      patchNode(next, node);
      next = next.nextSibling;
    } else {
      parent.insertBefore(node, next);
      count(node, 1);
    }
  }
  while (next) drop(next);
}

function patchNode(node: Node, model: Node) {
  if (node.isEqualNode(model)) return;
  if (node instanceof Element && model instanceof Element) {
    patchAttributes(node, model);
    if (!node.isEqualNode(model)) patchChildren(node, model);
  } else {
    node.nodeValue = model.nodeValue;
  }
}

function patchAttributes(element: Element, model: Element) {
  for (const name of element.getAttributeNames()) {
    // Whether a section is open is the user's to say.
    if (name !== "open" && !model.hasAttribute(name)) element.removeAttribute(name);
  }
  for (const name of model.getAttributeNames()) {
    const value = model.getAttribute(name) ?? "";
    if (element.getAttribute(name) !== value) element.setAttribute(name, value);
  }
}

/** A field that the user has touched no longer follows its attributes by itself. */
function resetFields(root: Element) {
  for (const input of root.querySelectorAll("input")) {
    if (input.type === "checkbox" || input.type === "radio") input.checked = input.defaultChecked;
    else if (input.value !== input.defaultValue) input.value = input.defaultValue;
  }
  for (const option of root.querySelectorAll("option")) {
    if (option.defaultSelected && !option.selected) option.selected = true;
  }
}
