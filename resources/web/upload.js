// The Wi-Fi transfer page: picks files, asks the phone whether each fits
// ("beforeupload"), uploads them one at a time as multipart POSTs to "/",
// follows the upload with "getProgress", and lists, downloads and deletes the
// books that came this way ("getbooklist", "/download/<name>", "deletebook").
(function () {
  "use strict";

  var input = document.getElementById("file-input");
  var chosen = document.getElementById("chosen");
  var uploadButton = document.getElementById("upload-button");
  var statusLine = document.getElementById("status");
  var progress = document.getElementById("progress");
  var progressFill = document.getElementById("progress-fill");
  var progressText = document.getElementById("progress-text");
  var listBody = document.querySelector("#book-list tbody");
  var bookCount = document.getElementById("book-count");
  var emptyList = document.getElementById("empty-list");
  var busy = false;
  // Lists asked for and the newest one drawn: an older answer arriving late
  // never replaces a newer list.
  var listsAsked = 0;
  var listDrawn = 0;

  function say(text, isError) {
    statusLine.textContent = text;
    statusLine.className = isError ? "error" : "";
  }

  function action(query, done) {
    var request = new XMLHttpRequest();
    request.open("GET", "/?" + query + "&t=" + Date.now());
    request.onload = function () {
      var answer = null;
      try { answer = JSON.parse(request.responseText); } catch (e) { answer = null; }
      done(answer);
    };
    request.onerror = function () { done(null); };
    request.send();
  }

  function formatSize(bytes) {
    if (typeof bytes !== "number") return "-";
    if (bytes < 1024) return bytes + " B";
    if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + " KB";
    return (bytes / 1024 / 1024).toFixed(1) + " MB";
  }

  function baseName(fileName) {
    var dot = fileName.lastIndexOf(".");
    return dot > 0 ? fileName.substring(0, dot) : fileName;
  }

  function refreshList() {
    var number = ++listsAsked;
    action("action=getbooklist", function (answer) {
      if (number < listDrawn) return;
      listDrawn = number;
      listBody.textContent = "";
      var books = answer && answer.filelist ? answer.filelist : [];
      books.forEach(function (book) {
        var row = document.createElement("tr");
        row.setAttribute("data-name", book.name);
        var name = document.createElement("td");
        name.className = "name";
        name.textContent = book.name;
        var size = document.createElement("td");
        size.textContent = formatSize(book.size);
        var time = document.createElement("td");
        time.textContent = book.time;
        var actions = document.createElement("td");
        actions.className = "actions";
        var download = document.createElement("a");
        download.className = "download";
        download.textContent = "下载";
        download.href = "/download/" + encodeURIComponent(book.name);
        var extension = book.url ? book.url.substring(book.url.lastIndexOf(".")) : "";
        download.setAttribute("download", book.name + extension);
        var remove = document.createElement("button");
        remove.className = "delete";
        remove.type = "button";
        remove.textContent = "删除";
        remove.onclick = function () { deleteBook(book.name); };
        actions.appendChild(download);
        actions.appendChild(remove);
        row.appendChild(name);
        row.appendChild(size);
        row.appendChild(time);
        row.appendChild(actions);
        listBody.appendChild(row);
      });
      bookCount.textContent = String(books.length);
      emptyList.hidden = books.length > 0;
      document.body.setAttribute("data-list-loaded", String(number));
    });
  }

  function deleteBook(name) {
    if (!window.confirm("确定删除《" + name + "》吗？")) return;
    action("action=deletebook&bookname=" + encodeURIComponent(name), function (answer) {
      if (answer && answer.status === 0) {
        say("已删除《" + name + "》");
      } else {
        say("没有找到《" + name + "》", true);
      }
      refreshList();
    });
  }

  function showProgress(received, total) {
    progress.hidden = false;
    var share = total > 0 ? Math.min(1, received / total) : 0;
    progressFill.style.width = Math.round(share * 100) + "%";
    progressText.textContent = formatSize(received) + " / " + formatSize(total);
  }

  function uploadOne(file, done) {
    var query = "action=beforeupload&bookname=" + encodeURIComponent(baseName(file.name)) + "&size=" + file.size;
    action(query, function (answer) {
      if (!answer) { done("无法连接手机"); return; }
      if (answer.status === 3) { done("手机空间不足，《" + file.name + "》未上传"); return; }
      var form = new FormData();
      form.append("file", file, file.name);
      var request = new XMLHttpRequest();
      var poll = window.setInterval(function () {
        action("action=getProgress&bookName=" + encodeURIComponent(file.name), function (state) {
          if (!state) return;
          if (state.status === 3) say("手机空间不足", true);
          showProgress(state.progress, state.booksize);
        });
      }, 500);
      request.upload.onprogress = function (event) {
        if (event.lengthComputable) showProgress(event.loaded, event.total);
      };
      request.open("POST", "/");
      request.onload = function () {
        window.clearInterval(poll);
        if (request.status === 200) { done(null); return; }
        var why = request.status === 400 ? "：文件名无法使用或文件为空"
                : request.status === 507 ? "：手机空间不足" : "（" + request.status + "）";
        done("《" + file.name + "》上传失败" + why);
      };
      request.onerror = function () {
        window.clearInterval(poll);
        done("《" + file.name + "》上传失败");
      };
      request.send(form);
    });
  }

  function uploadAll() {
    var files = Array.prototype.slice.call(input.files);
    if (!files.length || busy) return;
    busy = true;
    uploadButton.disabled = true;
    var failures = [];
    var next = function (index) {
      if (index >= files.length) {
        busy = false;
        progress.hidden = true;
        input.value = "";
        chosen.textContent = "未选择文件";
        say(failures.length ? failures.join("；") : "上传完成，共 " + files.length + " 本", failures.length > 0);
        // The list asked for next is the first that must show every book
        // filed by these uploads.
        document.body.setAttribute("data-uploads-done", String(listsAsked + 1));
        refreshList();
        return;
      }
      say("正在上传《" + files[index].name + "》（" + (index + 1) + "/" + files.length + "）");
      uploadOne(files[index], function (failure) {
        if (failure) failures.push(failure);
        refreshList();
        next(index + 1);
      });
    };
    next(0);
  }

  input.onchange = function () {
    var names = Array.prototype.map.call(input.files, function (f) { return f.name; });
    chosen.textContent = names.length ? names.join("、") : "未选择文件";
    uploadButton.disabled = names.length === 0 || busy;
  };
  uploadButton.onclick = uploadAll;
  refreshList();
})();
