// What the store's own pages share. A page names its sections in the markup
// (data-handler: the application's data handler, data-url: the path and
// query under the web-page host) and QVStore fills each with what the
// handler answers. Everything goes through the application's bridge; a
// section whose answer is empty or not JSON keeps its waiting line.
var QVStore = (function () {
  function call(name, data, done) {
    if (typeof QVBridge === 'undefined') return;
    QVBridge.callHandler(name, data, done || function () {});
  }

  function escapeText(text) {
    return String(text === undefined || text === null ? '' : text)
      .replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  function parse(text) {
    if (!text) return null;
    try { return JSON.parse(text); } catch (e) { return null; }
  }

  function fetch(handler, url, done) {
    call(handler, { url: url }, function (text) {
      var data = parse(text);
      if (data && !data.error) done(data);
    });
  }

  // The shipped font, named QVStoreFont for the style sheet.
  function useServerFont() {
    call('getServerFont', null, function (path) {
      if (!path) return;
      var style = document.createElement('style');
      style.textContent = '@font-face { font-family: "QVStoreFont"; src: url(file://' + path + '); }';
      document.head.appendChild(style);
    });
  }

  function bookMarkup(book, referInfo) {
    return '<a class="book" href="#" data-action="book" data-id="' + escapeText(book.productId) +
      '" data-refer="' + escapeText(referInfo) + '">' +
      '<img class="cover" src="' + escapeText(book.imgUrl) + '">' +
      '<span class="book-name">' + escapeText(book.bookName) + '</span>' +
      '<span class="book-author">' + escapeText(book.author) + '</span></a>';
  }

  function columnMarkup(column, referInfo) {
    var html = '<div class="section-head"><span class="section-title">' + escapeText(column.title) + '</span>' +
      '<a class="more" href="#" data-action="list" data-code="' + escapeText(column.columnCode) +
      '" data-title="' + escapeText(column.title) + '" data-refer="' + escapeText(referInfo) + '">更多</a></div>' +
      '<div class="clear"></div>';
    var books = column.books || [];
    for (var i = 0; i < books.length; i++) html += bookMarkup(books[i], referInfo);
    return html;
  }

  function bannersMarkup(data) {
    var html = '';
    var banners = data.banners || [];
    for (var i = 0; i < banners.length; i++) {
      var b = banners[i];
      html += '<a class="banner" href="#" data-action="subject" data-url="' + escapeText(b.subjectUrl) +
        '" data-code="' + escapeText(b.columnCode) + '" data-title="' + escapeText(b.title) +
        '" style="background-color: ' + escapeText(b.colour || '#2eb6aa') + '">' +
        '<span class="banner-title">' + escapeText(b.title) + '</span>' +
        '<span class="banner-note">专题</span></a>';
    }
    return html;
  }

  function entriesMarkup(data) {
    var html = '';
    var entries = data.entries || [];
    for (var i = 0; i < entries.length; i++) {
      var e = entries[i];
      if (e.type !== undefined) {
        html += '<a class="entry" href="#" data-action="band" data-type="' + escapeText(e.type) +
          '" data-title="' + escapeText(e.title) + '">' + escapeText(e.title) + '</a>';
      } else {
        html += '<a class="entry" href="#" data-action="list" data-code="' + escapeText(e.columnCode) +
          '" data-title="' + escapeText(e.title) + '" data-refer="">' + escapeText(e.title) + '</a>';
      }
    }
    return html;
  }

  // A tap on anything with data-action opens what it names.
  function onClick(event) {
    var node = event.target;
    while (node && node.getAttribute && !node.getAttribute('data-action')) node = node.parentNode;
    if (!node || !node.getAttribute) return;
    var action = node.getAttribute('data-action');
    if (action === 'book') {
      call('showBookDetail', { productId: node.getAttribute('data-id'), referType: 2,
                               referInfo: node.getAttribute('data-refer') });
    } else if (action === 'list') {
      call('showBookList', { columnCode: node.getAttribute('data-code'), title: node.getAttribute('data-title'),
                             referInfo: node.getAttribute('data-refer') });
    } else if (action === 'subject') {
      call('showSubject', { subjectUrl: node.getAttribute('data-url'), title: node.getAttribute('data-title'),
                            columnCode: node.getAttribute('data-code') });
    } else if (action === 'band') {
      call('getBandList', { type: node.getAttribute('data-type'), title: node.getAttribute('data-title') });
    }
    event.preventDefault();
    return false;
  }

  function fillSection(section) {
    var handler = section.getAttribute('data-handler');
    var url = section.getAttribute('data-url');
    var kind = section.getAttribute('data-kind');
    var refer = section.getAttribute('data-refer') || '';
    fetch(handler, url, function (data) {
      // The rotating pictures show their first until the page turns them.
      if (kind === 'carousel') section.innerHTML = bannersMarkup({ banners: (data.banners || []).slice(0, 1) });
      else if (kind === 'banners') section.innerHTML = bannersMarkup(data);
      else if (kind === 'entries') section.innerHTML = entriesMarkup(data);
      else section.innerHTML = columnMarkup(data, refer);
    });
  }

  function start() {
    useServerFont();
    // Clicks are heard on the body: the document itself takes only load listeners.
    document.body.addEventListener('click', onClick);
    var sections = document.querySelectorAll('[data-handler]');
    for (var i = 0; i < sections.length; i++) fillSection(sections[i]);
  }

  return { call: call, fetch: fetch, start: start, columnMarkup: columnMarkup, escapeText: escapeText };
})();
