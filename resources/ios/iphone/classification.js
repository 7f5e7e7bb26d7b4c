// The category pages' share: a category is {code, name, children}. One with
// children opens its own page ("goChildAssortmentPage" with code and name),
// one without opens its books ("goAssortBookList" with assortCode and
// title). A category without a code or a name is drawn as far as it goes
// and opens nothing.
var QVCategories = (function () {
  function text(value) {
    return (typeof value === 'string' || typeof value === 'number') ? String(value) : '';
  }

  function children(category) {
    var list = category && category.children;
    return (list && typeof list === 'object' && typeof list.length === 'number') ? list : [];
  }

  function itemMarkup(category, kind) {
    var code = text(category && category.code);
    var name = text(category && category.name);
    var open = code && name;
    var action = !open ? '' : (children(category).length ? 'child' : 'books');
    return '<a class="' + kind + (action === 'books' ? ' leaf' : '') + '" href="#"' +
      (action ? ' data-category="' + action + '" data-code="' + QVStore.escapeText(code) +
                '" data-name="' + QVStore.escapeText(name) + '"' : '') +
      '>' + QVStore.escapeText(name || '未命名') + '</a>';
  }

  // A category as a heading with its own children under it.
  function groupMarkup(category) {
    var html = '<div class="category">' + itemMarkup(category, 'category-name');
    var list = children(category);
    if (list.length) {
      html += '<div class="subs">';
      for (var i = 0; i < list.length; i++) html += itemMarkup(list[i], 'sub');
      html += '</div>';
    }
    return html + '</div>';
  }

  function listMarkup(list) {
    var html = '';
    for (var i = 0; i < list.length; i++) {
      if (list[i] && typeof list[i] === 'object') html += groupMarkup(list[i]);
    }
    return html;
  }

  function onClick(event) {
    var node = event.target;
    while (node && node.getAttribute && !node.getAttribute('data-category')) node = node.parentNode;
    if (!node || !node.getAttribute) return;
    var code = node.getAttribute('data-code');
    var name = node.getAttribute('data-name');
    if (node.getAttribute('data-category') === 'child') {
      QVStore.call('goChildAssortmentPage', { code: code, name: name });
    } else {
      QVStore.call('goAssortBookList', { assortCode: code, title: name });
    }
    event.preventDefault();
    return false;
  }

  function start() {
    QVStore.start();
    document.body.addEventListener('click', onClick);
  }

  return { start: start, children: children, listMarkup: listMarkup, text: text };
})();
