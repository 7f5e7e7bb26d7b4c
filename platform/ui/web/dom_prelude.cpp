// The script world every page gets (see the comment at the top of the
// script itself). Kept as JavaScript source: it runs in MuJS.
#include "platform/ui/web/script_context.h"

namespace pf::ui::web::detail {

// Raw string: all text up to the closing JS delimiter is script, so that delimiter must not occur
// inside it. It expects the global object as "this" and hangs window members on it. load replaces
// the tree without running scripts; scripts and links list what the tree names; fireLoad empties
// the listener list before calling it, so each listener runs once. serialize clears dirty and
// valuesChanged and refills live, so click and setValue ignore an id absent from the latest
// serialised tree. Setting an element's value raises valuesChanged, not dirty, because the tree
// itself keeps its shape.
const char* const kDomPrelude = R"JS(
// The page's script world: a small DOM of our own, the window's timers and
// location, the console and the bridge object. The native side is
// __qvNative (see script_context.cpp); everything here runs in MuJS (ES5).
// The tree lives here; the view lays it out by serialising it after every
// script turn that changed it (__qv.dirty).
var __qv = (function () {
  var nextId = 1;
  var live = {};
  var q = { dirty: true, timers: {}, loadListeners: [], bridgeCallbacks: {}, bridgeHandlers: {},
            bridgeNext: 1, bridgeDefault: null };

  function markDirty() { q.dirty = true; }

  // MuJS compiles a regular expression each time its literal is evaluated:
  // those used per element, per node or per character are made once here.
  var SPACES = /\s+/, SPACES_ALL = /\s+/g, CHILD = /\s*>\s*/g, UPPER = /[A-Z]/g, DASHED = /-([a-z])/g;
  var AMP = /&/g, LT = /</g, GT = />/g, QUOT = /"/g;

  function Node(type) {
    this.nodeType = type;
    this.parentNode = null;
    this.childNodes = [];
    this.__id = nextId++;
  }
  Node.prototype.appendChild = function (child) { return this.insertBefore(child, null); };
  Node.prototype.insertBefore = function (child, ref) {
    if (!child || child === this) return child;
    if (child.nodeType === 11) {
      var moved = child.childNodes.slice(0);
      for (var k = 0; k < moved.length; k++) this.insertBefore(moved[k], ref);
      return child;
    }
    if (child.parentNode) child.parentNode.removeChild(child);
    var i = ref ? this.childNodes.indexOf(ref) : -1;
    if (i < 0) this.childNodes.push(child); else this.childNodes.splice(i, 0, child);
    child.parentNode = this;
    markDirty();
    return child;
  };
  Node.prototype.removeChild = function (child) {
    var i = this.childNodes.indexOf(child);
    if (i < 0) return child;
    this.childNodes.splice(i, 1);
    child.parentNode = null;
    markDirty();
    return child;
  };
  Node.prototype.replaceChild = function (child, old) {
    this.insertBefore(child, old);
    return this.removeChild(old);
  };
  Node.prototype.remove = function () { if (this.parentNode) this.parentNode.removeChild(this); };
  Node.prototype.hasChildNodes = function () { return this.childNodes.length > 0; };
  function sibling(node, step) {
    var p = node.parentNode;
    if (!p) return null;
    var i = p.childNodes.indexOf(node) + step;
    return i >= 0 && i < p.childNodes.length ? p.childNodes[i] : null;
  }
  Object.defineProperty(Node.prototype, 'firstChild', { get: function () { return this.childNodes[0] || null; } });
  Object.defineProperty(Node.prototype, 'lastChild', { get: function () { return this.childNodes[this.childNodes.length - 1] || null; } });
  Object.defineProperty(Node.prototype, 'nextSibling', { get: function () { return sibling(this, 1); } });
  Object.defineProperty(Node.prototype, 'previousSibling', { get: function () { return sibling(this, -1); } });
  Object.defineProperty(Node.prototype, 'children', { get: function () {
    return this.childNodes.filter(function (n) { return n.nodeType === 1; });
  } });
  Object.defineProperty(Node.prototype, 'textContent', {
    get: function () {
      if (this.nodeType === 3) return this.data;
      var out = '';
      for (var i = 0; i < this.childNodes.length; i++) {
        var c = this.childNodes[i];
        if (c.nodeType === 3 || c.nodeType === 1) out += c.textContent;
      }
      return out;
    },
    set: function (v) {
      if (this.nodeType === 3) { this.data = String(v); markDirty(); return; }
      for (var i = 0; i < this.childNodes.length; i++) this.childNodes[i].parentNode = null;
      this.childNodes = [];
      if (v !== '' && v !== null && v !== undefined) this.appendChild(new Text(String(v)));
      markDirty();
    }
  });

  function Text(data) { Node.call(this, 3); this.data = data; this.nodeName = '#text'; }
  Text.prototype = Object.create(Node.prototype);
  Object.defineProperty(Text.prototype, 'nodeValue', { get: function () { return this.data; },
    set: function (v) { this.data = String(v); markDirty(); } });

  function Fragment() { Node.call(this, 11); this.nodeName = '#document-fragment'; }
  Fragment.prototype = Object.create(Node.prototype);

  function camelToKebab(name) { return name.replace(UPPER, function (c) { return '-' + c.toLowerCase(); }); }
  function kebabToCamel(name) { return name.replace(DASHED, function (m, c) { return c.toUpperCase(); }); }

  // Style: properties set by scripts go into the element's style attribute.
  function Style(el) { this.__el = el; this.__v = {}; this.__keys = []; }
  Style.prototype.setProperty = function (name, value) { this.__set(kebabToCamel(name), value); };
  Style.prototype.getPropertyValue = function (name) { return this.__v[kebabToCamel(name)] || ''; };
  Style.prototype.removeProperty = function (name) { this.__set(kebabToCamel(name), ''); };
  Style.prototype.__set = function (key, value) {
    value = value === null || value === undefined ? '' : String(value);
    if (this.__keys.indexOf(key) < 0) this.__keys.push(key);
    this.__v[key] = value;
    var out = [];
    for (var i = 0; i < this.__keys.length; i++) {
      var k = this.__keys[i];
      if (this.__v[k] !== '') out.push(camelToKebab(k) + ': ' + this.__v[k]);
    }
    var el = this.__el;
    if (!el.__attrs.hasOwnProperty('style')) el.__order.push('style');
    el.__attrs.style = out.join('; ');
    markDirty();
  };
  Style.prototype.__read = function () {
    var parts = (this.__el.getAttribute('style') || '').split(';');
    for (var i = 0; i < parts.length; i++) {
      var c = parts[i].indexOf(':');
      if (c <= 0) continue;
      var key = kebabToCamel(parts[i].slice(0, c).trim());
      if (this.__keys.indexOf(key) < 0) this.__keys.push(key);
      this.__v[key] = parts[i].slice(c + 1).trim();
    }
  };
  ('color background backgroundColor backgroundImage backgroundSize backgroundPosition backgroundRepeat ' +
   'display visibility position top left right bottom zIndex float clear overflow opacity ' +
   'width height minWidth minHeight maxWidth maxHeight margin marginTop marginBottom marginLeft ' +
   'marginRight padding paddingTop paddingBottom paddingLeft paddingRight border borderTop ' +
   'borderBottom borderLeft borderRight borderColor borderWidth borderStyle borderRadius font ' +
   'fontSize fontWeight fontFamily fontStyle lineHeight textAlign textDecoration textIndent ' +
   'textTransform whiteSpace verticalAlign letterSpacing wordSpacing cursor listStyle ' +
   'listStyleType boxSizing content').split(' ').forEach(function (key) {
    Object.defineProperty(Style.prototype, key, {
      get: function () { return this.__v[key] || ''; },
      set: function (v) { this.__set(key, v); }
    });
  });
  Object.defineProperty(Style.prototype, 'cssText', {
    get: function () { return this.__el.getAttribute('style') || ''; },
    set: function (v) { this.__el.setAttribute('style', v); }
  });

  function Element(tag) {
    Node.call(this, 1);
    this.tagName = tag.toUpperCase();
    this.nodeName = this.tagName;
    this.localName = tag.toLowerCase();
    this.__attrs = {};
    this.__order = [];
    this.__listeners = {};
    this.__style = null;
  }
  Element.prototype = Object.create(Node.prototype);
  Element.prototype.getAttribute = function (n) {
    n = String(n).toLowerCase();
    return this.__attrs.hasOwnProperty(n) ? this.__attrs[n] : null;
  };
  Element.prototype.setAttribute = function (n, v) {
    n = String(n).toLowerCase();
    if (!this.__attrs.hasOwnProperty(n)) this.__order.push(n);
    this.__attrs[n] = String(v);
    if (n === 'style') this.__style = null;
    markDirty();
  };
  Element.prototype.removeAttribute = function (n) {
    n = String(n).toLowerCase();
    if (!this.__attrs.hasOwnProperty(n)) return;
    delete this.__attrs[n];
    this.__order.splice(this.__order.indexOf(n), 1);
    if (n === 'style') this.__style = null;
    markDirty();
  };
  Element.prototype.hasAttribute = function (n) { return this.__attrs.hasOwnProperty(String(n).toLowerCase()); };
  Element.prototype.addEventListener = function (type, fn) {
    (this.__listeners[type] = this.__listeners[type] || []).push(fn);
  };
  Element.prototype.removeEventListener = function (type, fn) {
    var l = this.__listeners[type] || [];
    var i = l.indexOf(fn);
    if (i >= 0) l.splice(i, 1);
  };
  Element.prototype.click = function () { dispatchClick(this); };
  Element.prototype.querySelector = function (s) { return select(this, s, true)[0] || null; };
  Element.prototype.querySelectorAll = function (s) { return select(this, s, false); };
  Element.prototype.getElementsByTagName = function (t) { return select(this, t, false); };
  Element.prototype.getElementsByClassName = function (c) {
    return select(this, '.' + String(c).trim().split(SPACES).join('.'), false);
  };
  Element.prototype.matches = function (s) { return matchesList(this, parseSelectorList(s)); };
  function reflect(prop, attr) {
    Object.defineProperty(Element.prototype, prop, {
      get: function () { var v = this.getAttribute(attr); return v === null ? '' : v; },
      set: function (v) { this.setAttribute(attr, v); }
    });
  }
  reflect('id', 'id'); reflect('className', 'class'); reflect('href', 'href'); reflect('src', 'src');
  reflect('name', 'name'); reflect('type', 'type'); reflect('action', 'action'); reflect('content', 'content');
  reflect('placeholder', 'placeholder');
  Object.defineProperty(Element.prototype, 'value', {
    get: function () {
      if (this.__value !== undefined) return this.__value;
      if (this.localName === 'textarea' || this.localName === 'option' && !this.hasAttribute('value')) return this.textContent;
      var v = this.getAttribute('value'); return v === null ? '' : v;
    },
    set: function (v) { this.__value = String(v); q.valuesChanged = true; }
  });
  Object.defineProperty(Element.prototype, 'method', {
    get: function () { return (this.getAttribute('method') || 'get').toLowerCase(); },
    set: function (v) { this.setAttribute('method', v); }
  });
  Object.defineProperty(Element.prototype, 'style', { get: function () {
    if (!this.__style) { this.__style = new Style(this); this.__style.__read(); }
    return this.__style;
  } });
  Object.defineProperty(Element.prototype, 'onclick', {
    get: function () { return this.__onclick || null; },
    set: function (fn) { this.__onclick = fn; }
  });
  Object.defineProperty(Element.prototype, 'classList', { get: function () {
    var el = this;
    function list() { return el.className.split(SPACES).filter(function (c) { return c; }); }
    return {
      contains: function (c) { return list().indexOf(c) >= 0; },
      add: function () {
        var l = list();
        for (var i = 0; i < arguments.length; i++) if (l.indexOf(arguments[i]) < 0) l.push(arguments[i]);
        el.className = l.join(' ');
      },
      remove: function () {
        var gone = Array.prototype.slice.call(arguments);
        el.className = list().filter(function (c) { return gone.indexOf(c) < 0; }).join(' ');
      },
      toggle: function (c) {
        if (this.contains(c)) { this.remove(c); return false; }
        this.add(c); return true;
      },
      get length() { return list().length; }
    };
  } });
  Object.defineProperty(Element.prototype, 'innerHTML', {
    get: function () { return serializeChildren(this, false); },
    set: function (html) {
      this.textContent = '';
      var raw = this.localName === 'script' || this.localName === 'style';
      if (raw) { this.appendChild(new Text(String(html))); return; }
      var nodes = JSON.parse(__qvNative.parseFragment(String(html), this.localName));
      for (var i = 0; i < nodes.length; i++) this.appendChild(build(nodes[i]));
    }
  });
  Object.defineProperty(Element.prototype, 'outerHTML', { get: function () { return serialize(this, false); } });

  // -- Selectors: type, #id, .class, [attr], [attr=value], *, with descendant
  // and child combinators, in comma lists.
  function parseCompound(text) {
    var c = { tag: null, id: null, classes: [], attrs: [] };
    var i = 0, n = text.length;
    function bad() { throw new SyntaxError('bad selector: ' + text); }
    function isName(ch) {
      var k = ch.charCodeAt(0);
      return (k >= 48 && k <= 57) || (k >= 65 && k <= 90) || (k >= 97 && k <= 122) || k === 95 || k === 45 || k > 127;
    }
    function name() {
      var start = i;
      while (i < n && isName(text.charAt(i))) i++;
      if (i === start) bad();
      return text.slice(start, i);
    }
    if (n === 0) bad();
    if (text.charAt(0) === '*') i = 1;
    else if (isName(text.charAt(0))) c.tag = name().toUpperCase();
    while (i < n) {
      var ch = text.charAt(i);
      if (ch === '#') { i++; c.id = name(); }
      else if (ch === '.') { i++; c.classes.push(name()); }
      else if (ch === '[') {
        i++;
        var attr = { name: name().toLowerCase(), op: null, value: null };
        var op = '';
        while (i < n && '~|^$*='.indexOf(text.charAt(i)) >= 0) op += text.charAt(i++);
        if (op) {
          if (op.charAt(op.length - 1) !== '=' || op.length > 2) bad();
          attr.op = op;
          var q = text.charAt(i), v = '';
          if (q === '"' || q === "'") {
            var end = text.indexOf(q, i + 1);
            if (end < 0) bad();
            v = text.slice(i + 1, end);
            i = end + 1;
          } else {
            while (i < n && text.charAt(i) !== ']') v += text.charAt(i++);
          }
          attr.value = v;
        }
        if (text.charAt(i) !== ']') bad();
        i++;
        c.attrs.push(attr);
      } else bad();
    }
    return c;
  }
  function parseSelectorList(text) {
    var list = String(text).split(',');
    return list.map(function (one) {
      var tokens = one.replace(CHILD, ' > ').trim().split(SPACES);
      var steps = [], comb = ' ';
      for (var i = 0; i < tokens.length; i++) {
        if (tokens[i] === '>') { comb = '>'; continue; }
        steps.push({ comb: comb, compound: parseCompound(tokens[i]) });
        comb = ' ';
      }
      if (!steps.length) throw new SyntaxError('bad selector: ' + text);
      return steps;
    });
  }
  function matchesCompound(el, c) {
    if (c.tag && el.tagName !== c.tag) return false;
    if (c.id !== null && el.getAttribute('id') !== c.id) return false;
    if (c.classes.length) {
      var cls = ' ' + (el.getAttribute('class') || '').split(SPACES).join(' ') + ' ';
      for (var i = 0; i < c.classes.length; i++) if (cls.indexOf(' ' + c.classes[i] + ' ') < 0) return false;
    }
    for (var j = 0; j < c.attrs.length; j++) {
      var a = c.attrs[j], v = el.getAttribute(a.name);
      if (v === null) return false;
      if (a.op === '=' && v !== a.value) return false;
      if (a.op === '^=' && v.indexOf(a.value) !== 0) return false;
      if (a.op === '*=' && v.indexOf(a.value) < 0) return false;
      if (a.op === '$=' && v.slice(-a.value.length) !== a.value) return false;
      if (a.op === '~=' && (' ' + v + ' ').indexOf(' ' + a.value + ' ') < 0) return false;
    }
    return true;
  }
  function matchesSteps(el, steps, k) {
    if (!matchesCompound(el, steps[k].compound)) return false;
    if (k === 0) return true;
    var p = el.parentNode;
    if (steps[k].comb === '>') return p && p.nodeType === 1 && matchesSteps(p, steps, k - 1);
    for (; p && p.nodeType === 1; p = p.parentNode) if (matchesSteps(p, steps, k - 1)) return true;
    return false;
  }
  function matchesList(el, list) {
    for (var i = 0; i < list.length; i++) if (matchesSteps(el, list[i], list[i].length - 1)) return true;
    return false;
  }
  function select(root, text, first) {
    var list = parseSelectorList(text), out = [];
    (function walk(n) {
      for (var i = 0; i < n.childNodes.length; i++) {
        var c = n.childNodes[i];
        if (c.nodeType !== 1) continue;
        if (matchesList(c, list)) { out.push(c); if (first) return true; }
        if (walk(c) && first) return true;
      }
      return false;
    })(root);
    return out;
  }

  // -- Building from the native parser's nodes: a text is a string, an
  // element is [tag, [[name, value], ...], [children]].
  function build(n) {
    if (typeof n === 'string') return new Text(n);
    var el = new Element(n[0]);
    for (var i = 0; i < n[1].length; i++) { el.__attrs[n[1][i][0]] = n[1][i][1]; el.__order.push(n[1][i][0]); }
    for (var j = 0; j < n[2].length; j++) { var c = build(n[2][j]); c.parentNode = el; el.childNodes.push(c); }
    return el;
  }

  // -- Serialising: what the layout engine sees. Scripts are left out; each
  // element carries its id so that a tap finds its way back here.
  var voids = { area: 1, base: 1, br: 1, col: 1, embed: 1, hr: 1, img: 1, input: 1, link: 1, meta: 1, source: 1, wbr: 1 };
  function escText(s) { return s.replace(AMP, '&amp;').replace(LT, '&lt;').replace(GT, '&gt;'); }
  function escAttr(s) { return s.replace(AMP, '&amp;').replace(QUOT, '&quot;'); }
  function serialize(n, forLayout) {
    if (n.nodeType === 3) {
      var p = n.parentNode;
      return p && (p.localName === 'style' || p.localName === 'script') ? n.data : escText(n.data);
    }
    if (n.nodeType !== 1) return '';
    if (forLayout) {
      if (n.localName === 'script') return '';
      live[n.__id] = n;
    }
    var out = '<' + n.localName;
    for (var i = 0; i < n.__order.length; i++) out += ' ' + n.__order[i] + '="' + escAttr(n.__attrs[n.__order[i]]) + '"';
    if (forLayout) {
      out += ' data-qvid="' + n.__id + '"';
      if (n.__value !== undefined && n.localName === 'input') out += ' data-qvvalue="' + escAttr(n.__value) + '"';
    }
    out += '>';
    if (voids[n.localName]) return out;
    return out + serializeChildren(n, forLayout) + '</' + n.localName + '>';
  }
  function serializeChildren(n, forLayout) {
    var out = '';
    for (var i = 0; i < n.childNodes.length; i++) out += serialize(n.childNodes[i], forLayout);
    return out;
  }

  // -- The document.
  var doc = new Node(9);
  doc.nodeName = '#document';
  doc.createElement = function (t) { return new Element(String(t)); };
  doc.createTextNode = function (t) { return new Text(String(t)); };
  doc.createDocumentFragment = function () { return new Fragment(); };
  doc.getElementById = function (id) {
    var found = null;
    (function walk(n) {
      for (var i = 0; i < n.childNodes.length && !found; i++) {
        var c = n.childNodes[i];
        if (c.nodeType === 1) { if (c.__attrs.id === id) found = c; else walk(c); }
      }
    })(doc);
    return found;
  };
  doc.querySelector = Element.prototype.querySelector;
  doc.querySelectorAll = Element.prototype.querySelectorAll;
  doc.getElementsByTagName = Element.prototype.getElementsByTagName;
  doc.getElementsByClassName = Element.prototype.getElementsByClassName;
  doc.getElementsByName = function (n) { return select(doc, '[name="' + n + '"]', false); };
  doc.addEventListener = function (type, fn) { if (type === 'DOMContentLoaded') q.loadListeners.push(fn); };
  doc.removeEventListener = function () {};
  Object.defineProperty(doc, 'documentElement', { get: function () { return doc.children[0] || null; } });
  Object.defineProperty(doc, 'head', { get: function () { return doc.querySelector('head'); } });
  Object.defineProperty(doc, 'body', { get: function () { return doc.querySelector('body'); } });
  Object.defineProperty(doc, 'title', {
    get: function () {
      var t = doc.querySelector('title');
      return t ? t.textContent.replace(SPACES_ALL, ' ').trim() : '';
    },
    set: function (v) {
      var t = doc.querySelector('title');
      if (!t) {
        t = new Element('title');
        var head = doc.head;
        if (head) head.appendChild(t);
      }
      t.textContent = v;
    }
  });
  Object.defineProperty(doc, 'readyState', { get: function () { return q.loaded ? 'complete' : 'loading'; } });

  // -- Events: a click bubbles from the element to the document; then its
  // default action runs unless a listener prevented it.
  function dispatchClick(target) {
    var ev = { type: 'click', target: target, defaultPrevented: false, stopped: false,
               preventDefault: function () { this.defaultPrevented = true; },
               stopPropagation: function () { this.stopped = true; } };
    for (var n = target; n && !ev.stopped; n = n.parentNode) {
      ev.currentTarget = n;
      var l = (n.__listeners && n.__listeners.click || []).slice(0);
      if (n.__onclick) l.unshift(n.__onclick);
      for (var i = 0; i < l.length; i++) {
        if (l[i].call(n, ev) === false) ev.preventDefault();
      }
    }
    if (ev.defaultPrevented) return;
    for (var a = target; a && a.nodeType === 1; a = a.parentNode) {
      if (a.localName === 'a' && a.hasAttribute('href')) {
        var href = a.getAttribute('href');
        if (href.indexOf('javascript:') === 0) { Function(href.slice(11))(); return; }
        if (href.charAt(0) !== '#') __qvNative.navigate(href, 'link');
        return;
      }
      if ((a.localName === 'button' && (a.getAttribute('type') || 'submit') === 'submit') ||
          (a.localName === 'input' && (a.getAttribute('type') || '') === 'submit')) {
        var form = a.parentNode;
        while (form && form.localName !== 'form') form = form.parentNode;
        if (form) submitForm(form);
        return;
      }
    }
  }
  function formFields(form) {
    var fields = [];
    select(form, 'input, textarea, select', false).forEach(function (el) {
      var name = el.getAttribute('name');
      var type = (el.getAttribute('type') || 'text').toLowerCase();
      if (!name || el.hasAttribute('disabled')) return;
      if (type === 'submit' || type === 'button' || type === 'reset' || type === 'file' || type === 'image') return;
      if ((type === 'checkbox' || type === 'radio') && !el.hasAttribute('checked')) return;
      if (el.localName === 'select') {
        var opts = select(el, 'option', false);
        var chosen = opts.filter(function (o) { return o.hasAttribute('selected'); })[0] || opts[0];
        if (chosen) fields.push([name, chosen.value]);
        return;
      }
      fields.push([name, type === 'checkbox' && !el.hasAttribute('value') ? 'on' : el.value]);
    });
    return fields;
  }
  function submitForm(form) {
    var ev = { type: 'submit', target: form, defaultPrevented: false,
               preventDefault: function () { this.defaultPrevented = true; } };
    var l = (form.__listeners.submit || []).slice(0);
    if (form.__onsubmit) l.unshift(form.__onsubmit);
    for (var i = 0; i < l.length; i++) if (l[i].call(form, ev) === false) ev.preventDefault();
    if (ev.defaultPrevented) return;
    __qvNative.submit(form.getAttribute('action') || '', form.method,
                      JSON.stringify(formFields(form)));
  }
  Element.prototype.submit = function () {
    __qvNative.submit(this.getAttribute('action') || '', this.method, JSON.stringify(formFields(this)));
  };
  Object.defineProperty(Element.prototype, 'onsubmit', {
    get: function () { return this.__onsubmit || null; },
    set: function (fn) { this.__onsubmit = fn; }
  });

  // -- Timers on the view's main loop.
  var nextTimer = 1;
  function addTimer(fn, ms, repeat, args) {
    var id = nextTimer++;
    if (typeof fn !== 'function') { var code = String(fn); fn = Function(code); }
    q.timers[id] = { fn: fn, args: args, repeat: repeat, ms: Math.max(0, Number(ms) || 0) };
    __qvNative.schedule(id, q.timers[id].ms);
    return id;
  }
  q.fireTimer = function (id) {
    var t = q.timers[id];
    if (!t) return;
    if (t.repeat) __qvNative.schedule(id, Math.max(t.ms, 10)); else delete q.timers[id];
    t.fn.apply(null, t.args);
  };
  function clearTimer(id) { delete q.timers[id]; }

  var win = this;
  win.window = win;
  win.self = win;
  win.document = doc;
  win.setTimeout = function (fn, ms) { return addTimer(fn, ms, false, Array.prototype.slice.call(arguments, 2)); };
  win.setInterval = function (fn, ms) { return addTimer(fn, ms, true, Array.prototype.slice.call(arguments, 2)); };
  win.clearTimeout = clearTimer;
  win.clearInterval = clearTimer;
  win.console = { log: function () { __qvNative.log(Array.prototype.map.call(arguments, String).join(' ')); } };
  win.console.info = win.console.warn = win.console.error = win.console.debug = win.console.log;
  win.alert = function (m) { __qvNative.log('alert: ' + m); };
  win.navigator = { userAgent: 'Quorvina/1.0', platform: 'Quorvina' };
  win.addEventListener = function (type, fn) { if (type === 'load' || type === 'DOMContentLoaded') q.loadListeners.push(fn); };
  win.removeEventListener = function () {};
  win.screen = { width: 320, height: 568 };
  var location = {
    reload: function () { __qvNative.navigate(__qvNative.currentURL(), 'reload'); },
    assign: function (u) { __qvNative.navigate(String(u), 'script'); },
    replace: function (u) { __qvNative.navigate(String(u), 'script'); },
    toString: function () { return __qvNative.currentURL(); }
  };
  Object.defineProperty(location, 'href', {
    get: function () { return __qvNative.currentURL(); },
    set: function (u) { __qvNative.navigate(String(u), 'script'); }
  });
  Object.defineProperty(win, 'location', {
    get: function () { return location; },
    set: function (u) { __qvNative.navigate(String(u), 'script'); }
  });
  Object.defineProperty(doc, 'location', { get: function () { return location; } });
  win.Node = Node;
  win.Element = Element;
  win.HTMLElement = Element;

  // -- The bridge's page side. Messages go out as JSON; answers come back
  // through __qv.bridgeAnswer on a later turn.
  function bridgeSend(handlerName, data, callback) {
    var msg = { data: data === undefined ? null : data };
    if (handlerName !== null) msg.handlerName = String(handlerName);
    if (typeof callback === 'function') {
      msg.callbackId = q.bridgeNext++;
      q.bridgeCallbacks[msg.callbackId] = callback;
    }
    __qvNative.postMessage(JSON.stringify(msg));
  }
  win.QVBridge = {
    callHandler: function (name, data, callback) {
      if (typeof data === 'function') { callback = data; data = null; }
      bridgeSend(name, data, callback);
    },
    send: function (data, callback) {
      if (typeof data === 'function') { callback = data; data = null; }
      bridgeSend(null, data, callback);
    },
    registerHandler: function (name, fn) { q.bridgeHandlers[name] = fn; },
    init: function (fn) { q.bridgeDefault = fn; }
  };
  q.bridgeAnswer = function (id, json) {
    var cb = q.bridgeCallbacks[id];
    if (!cb) return;
    delete q.bridgeCallbacks[id];
    cb(JSON.parse(json));
  };
  // A call from the program into the page; the page's answer goes back
  // with the call's id.
  q.bridgeCall = function (id, name, json) {
    var fn = name === null ? q.bridgeDefault : q.bridgeHandlers[name];
    var data = JSON.parse(json);
    if (!fn) { __qvNative.answer(id, 'null', false); return; }
    fn(data, function (answer) {
      __qvNative.answer(id, JSON.stringify(answer === undefined ? null : answer), true);
    });
  };

  // -- Entry points for the view.
  q.load = function (json) {
    doc.childNodes = [];
    var nodes = JSON.parse(json);
    for (var i = 0; i < nodes.length; i++) { var c = build(nodes[i]); c.parentNode = doc; doc.childNodes.push(c); }
    markDirty();
  };
  q.scripts = function () {
    return JSON.stringify(select(doc, 'script', false).map(function (s) {
      var type = (s.getAttribute('type') || '').toLowerCase();
      var runs = type === '' || type.indexOf('javascript') >= 0 || type === 'module';
      return { src: s.getAttribute('src'), text: s.textContent, runs: runs };
    }));
  };
  q.links = function () {
    return JSON.stringify(select(doc, 'link', false).filter(function (l) {
      return (l.getAttribute('rel') || '').toLowerCase() === 'stylesheet' && l.getAttribute('href');
    }).map(function (l) { return l.getAttribute('href'); }));
  };
  q.loaded = false;
  q.fireLoad = function () {
    q.loaded = true;
    var l = q.loadListeners.slice(0);
    q.loadListeners = [];
    if (typeof win.onload === 'function') l.push(win.onload);
    for (var i = 0; i < l.length; i++) {
      try { l[i].call(win, { type: 'load' }); } catch (e) { __qvNative.scriptError(String(e)); }
    }
  };
  q.serialize = function () {
    live = {};
    q.dirty = false;
    q.valuesChanged = false;
    return serializeChildren(doc, true);
  };
  q.click = function (id) { if (live[id]) dispatchClick(live[id]); };
  q.setValue = function (id, v) { if (live[id]) live[id].__value = v; };
  q.title = function () { return doc.title; };
  return q;
}).call(this);
)JS";

}  // namespace pf::ui::web::detail
