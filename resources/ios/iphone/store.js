// What the store's own pages share. A page names its sections in the markup
// (data-handler: the application's data handler, data-url: the path and
// query under the web-page host) and QVStore fills each with what the
// handler answers. Everything goes through the application's bridge; a
// section whose answer is empty or not JSON drops its waiting line (the
// application shows the page's failed state when no section got its data).
var QVStore = (function () {
  function call(name, data, done) {
    if (typeof QVBridge === 'undefined') return;
    QVBridge.callHandler(name, data, done || function () {});
  }

  // Made once: a pattern written in the function would be compiled anew at
  // every call, and a section's markup escapes a few dozen texts.
  var AMP = /&/g, LT = /</g, GT = />/g, QUOT = /"/g;
  function escapeText(text) {
    return String(text === undefined || text === null ? '' : text)
      .replace(AMP, '&amp;').replace(LT, '&lt;').replace(GT, '&gt;').replace(QUOT, '&quot;');
  }

  // A tile's line shows a few dozen characters: a longer text (an author
  // line naming thousands of people) is cut before it reaches the page,
  // whose layout would otherwise measure every character of it.
  var kLineLimit = 60;
  function clip(text) {
    var s = String(text === undefined || text === null ? '' : text);
    return s.length > kLineLimit ? s.slice(0, kLineLimit) + '\u2026' : s;
  }

  function parse(text) {
    if (!text) return null;
    try { return JSON.parse(text); } catch (e) { return null; }
  }

  function fetch(handler, url, done, failed) {
    call(handler, { url: url }, function (text) {
      var data = parse(text);
      if (data && !data.error) done(data);
      else if (failed) failed();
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
      '<span class="book-name">' + escapeText(clip(book.bookName)) + '</span>' +
      '<span class="book-author">' + escapeText(clip(book.author)) + '</span></a>';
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

  // -- Rankings and offers: a section is drawn from its attributes (its
  // heading and rows, sectionMarkup) and fills its ".rows"; an answer that
  // is empty, not JSON or an error leaves the rows empty, and books lacking
  // fields show what they have.

  function number(value) {
    return typeof value === 'number' ? value : (typeof value === 'string' && value !== '' ? Number(value) : NaN);
  }

  // The figure a ranking shows under each book, "" without one.
  function figureText(book, figure) {
    var fields = { sold: ['saleQutity', '已售 ', ' 本'], read: ['saleQutity', '阅读 ', ''],
                   comments: ['commentQutity', '评论 ', ''], rise: ['riseNum', '上升 ', ' 位'] };
    if (figure === 'stars') {
      var stars = Math.min(5, Math.floor(number(book.honor)));
      return stars > 0 ? new Array(stars + 1).join('★') : '';
    }
    var field = fields[figure];
    if (!field) return '';
    var value = number(book[field[0]]);
    return isNaN(value) ? '' : field[1] + value + field[2];
  }

  function priceText(book, price) {
    if (price === 'borrow') return '免费借阅';
    if (number(book.freeBook) === 1) return '免费';
    var fen = number(book.iosPrice);
    return isNaN(fen) ? '' : '￥' + (fen / 100).toFixed(2);
  }

  function books(data) {
    var list = data && data.books;
    var out = [];
    if (!list || typeof list.length !== 'number' || typeof list === 'string') return out;
    for (var i = 0; i < list.length; i++) if (list[i] && typeof list[i] === 'object') out.push(list[i]);
    return out;
  }

  // The page draws no ellipsis of its own: a long name is cut to `most`
  // characters here.
  function shortBook(book, most) {
    var name = typeof book.bookName === 'string' ? book.bookName : '';
    if (name.length <= most) return book;
    var copy = {};
    for (var key in book) copy[key] = book[key];
    copy.bookName = name.substring(0, most - 1) + '…';
    return copy;
  }

  // The first `most` books of an answer, each name cut to `nameLength`, with
  // what `line(book, place)` adds under it.
  function previewMarkup(data, refer, most, nameLength, line) {
    var list = books(data).slice(0, most);
    var html = '';
    for (var i = 0; i < list.length; i++) {
      html += bookMarkup(shortBook(list[i], nameLength), refer).replace('</a>', line(list[i], i) + '</a>');
    }
    return html;
  }

  function rankMarkup(data, section, refer) {
    var figure = section.getAttribute('data-figure');
    return previewMarkup(data, refer, 3, 6, function (book, place) {
      return '<span class="book-figure"><img class="place" src="rank_' + (place + 1) + '.png">' +
        escapeText(figureText(book, figure)) + '</span>';
    });
  }

  function offerMarkup(data, section, refer) {
    var price = section.getAttribute('data-price');
    return previewMarkup(data, refer, 4, 5, function (book) {
      return '<span class="book-price">' + escapeText(priceText(book, price)) + '</span>';
    });
  }

  // Promotions: a banner names a book (productId) or a list (columnCode).
  function promotionMarkup(data, section, refer) {
    var list = data && data.banners;
    var html = '';
    if (!list || typeof list === 'string' || typeof list.length !== 'number') return html;
    for (var i = 0; i < list.length; i++) {
      var b = list[i];
      if (!b || typeof b !== 'object') continue;
      var target = b.productId !== undefined && b.productId !== null
        ? 'data-action="book" data-id="' + escapeText(b.productId) + '" data-refer="' + escapeText(refer) + '"'
        : 'data-action="list" data-code="' + escapeText(b.columnCode) + '" data-title="' +
          escapeText(b.listTitle || b.title) + '" data-refer="' + escapeText(refer) + '"';
      html += '<a class="banner promotion" href="#" ' + target + ' style="background-color: ' +
        escapeText(b.colour || '#2eb6aa') + '"><span class="banner-title">' + escapeText(b.title) +
        '</span><span class="banner-note">' + escapeText(b.note) + '</span></a>';
    }
    return html;
  }

  var rowRenderers = { rank: rankMarkup, offer: offerMarkup, promotions: promotionMarkup };

  // What a ranking's or an offer's section holds before its answer, made
  // from its attributes: under a heading (data-title) a "更多" link to a
  // ranking's whole list (data-more-type) or to a column (data-more-code,
  // with the section's data-refer), titled data-more-title or else the
  // heading; then its rows, waiting. A section without a heading has only
  // its rows.
  function sectionMarkup(section) {
    var title = section.getAttribute('data-title');
    var html = '';
    if (title) {
      var moreTitle = section.getAttribute('data-more-title') || title;
      var type = section.getAttribute('data-more-type');
      var target = type
        ? 'data-action="band" data-type="' + escapeText(type) + '" data-title="' + escapeText(moreTitle) + '"'
        : 'data-action="list" data-code="' + escapeText(section.getAttribute('data-more-code')) +
          '" data-title="' + escapeText(moreTitle) + '" data-refer="' + escapeText(section.getAttribute('data-refer')) + '"';
      html += '<div class="section-head"><img class="mark" src="section_mark.png"><span class="section-title">' +
        escapeText(title) + '</span><a class="more" href="#" ' + target + '>更多</a></div>' +
        '<div class="clear"></div>';
    }
    return html + '<div class="rows"><p class="waiting">正在加载…</p></div>';
  }

  function fillRows(section, render) {
    var rows = section.querySelector('.rows') || section;
    call(section.getAttribute('data-handler'), { url: section.getAttribute('data-url') }, function (text) {
      var data = parse(text);
      rows.innerHTML = data && typeof data === 'object' && !data.error
        ? render(data, section, section.getAttribute('data-refer') || '') : '';
    });
  }

  function fillSection(section) {
    var handler = section.getAttribute('data-handler');
    var url = section.getAttribute('data-url');
    var kind = section.getAttribute('data-kind');
    var refer = section.getAttribute('data-refer') || '';
    if (rowRenderers[kind]) {
      section.innerHTML = sectionMarkup(section);
      return fillRows(section, rowRenderers[kind]);
    }
    fetch(handler, url, function (data) {
      // The rotating pictures show their first until the page turns them.
      if (kind === 'carousel') section.innerHTML = bannersMarkup({ banners: (data.banners || []).slice(0, 1) });
      else if (kind === 'banners') section.innerHTML = bannersMarkup(data);
      else if (kind === 'entries') section.innerHTML = entriesMarkup(data);
      else section.innerHTML = columnMarkup(data, refer);
    }, function () {
      // Nothing is on its way any more: no waiting line left behind.
      section.innerHTML = '';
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
