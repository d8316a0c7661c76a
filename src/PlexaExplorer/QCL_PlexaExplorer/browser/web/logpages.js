// The log pages' shared script: the language, XML helpers and the calls of
// window.external (each returns a promise; the client defines them).
(function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var lang = (params.get('sysLang') || 'en').toLowerCase();
  var zh = lang === 'gb' || lang === 'bg';
  var texts = {
    query: zh ? '查询' : 'Query', prev: zh ? '上一页' : 'Previous', next: zh ? '下一页' : 'Next',
    del: zh ? '删除' : 'Delete', exp: zh ? '导出' : 'Export', all: zh ? '全部用户' : 'All users',
    time: zh ? '时间' : 'Time', user: zh ? '用户' : 'User', where: zh ? '地址' : 'Address',
    action: zh ? '操作' : 'Action', result: zh ? '结果' : 'Result', device: zh ? '设备' : 'Device',
    desc: zh ? '描述' : 'Description', data: zh ? '附加数据' : 'Extra data', ok: zh ? '成功' : 'OK',
    failed: zh ? '失败' : 'Failed', page: zh ? '第 %1 页，共 %2 条' : 'Page %1, %2 records', pageOne: zh ? '第 %1 页，共 %2 条' : 'Page %1, %2 record',
    events: zh ? '事件' : 'Events', warnings: zh ? '告警' : 'Warnings', from: zh ? '开始' : 'From',
    to: zh ? '结束' : 'To', userlog: zh ? '操作日志' : 'Operation log',
    details: lang === 'bg' ? '詳情' : zh ? '详情' : 'Details'
  };
  function esc(text) {
    return String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }
  function parse(xml) {
    var doc = new DOMParser().parseFromString(xml || '<response/>', 'application/xml');
    return doc.getElementsByTagName('parsererror').length ? null : doc;
  }
  function child(node, name) {
    for (var c = node && node.firstElementChild; c; c = c.nextElementSibling)
      if (c.tagName === name) return c;
    return null;
  }
  function text(node, name) {
    var c = child(node, name);
    return c ? c.textContent : (node && node.getAttribute && node.getAttribute(name)) || '';
  }
  function queryXml(fields) {
    var body = '';
    Object.keys(fields).forEach(function (k) {
      body += '<' + k + '>' + esc(fields[k]) + '</' + k + '>';
    });
    return '<request version="1"><record>' + body + '</record></request>';
  }
  // "YYYY-MM-DDTHH:MM" of an input as the master's time text.
  function timeText(value) { return value ? value.replace('T', ' ') + (value.length === 16 ? ':00' : '') : ''; }
  // The action names' texts in the interface language, from the client's
  // language folder beside the page's folder (the log plug-in's command
  // texts); a page served elsewhere, or a missing file, gives no table and
  // the names show as they are.
  function actionTexts() {
    var code = lang === 'gb' ? 'chs' : lang === 'bg' ? 'cht' : 'en';
    return new Promise(function (resolve) {
      var table = {};
      if (location.protocol !== 'file:') { resolve(table); return; }
      var xhr = new XMLHttpRequest();
      xhr.onloadend = function () {
        var doc = parse(xhr.responseText);
        if (doc)
          Array.prototype.forEach.call(doc.getElementsByTagName('item'), function (n) {
            var oid = n.getAttribute('oid'), name = n.getAttribute('name');
            if (oid && name) table[oid] = name;
          });
        resolve(table);
      };
      try {
        xhr.open('GET', new URL('../lang/PlexaCommand_' + code + '.xml', location.href).href);
        xhr.send();
      } catch (e) { resolve(table); }
    });
  }
  // A detail text on one line, for a list cell: its lines below the title
  // (all of it when it is one line), tree marks left out, joined by "; ".
  function detailSummary(text) {
    var lines = String(text || '').split(/\r?\n/).map(function (l) { return l.replace(/^[ \u2517\u2501\u2503]+/, ''); });
    return lines.slice(lines.length > 1 ? 1 : 0).filter(function (l) { return l !== ''; }).join('; ');
  }
  function ext() { return window.external && window.external.getMes ? window.external : null; }
  // The status line under the list: the page shown (from 1) and the total.
  function pageText(begin, pageSize, total) {
    return (Number(total) === 1 ? texts.pageOne : texts.page)
      .replace('%1', Math.floor(begin / pageSize) + 1).replace('%2', total);
  }
  window.LogPages = {texts: texts, pageText: pageText, lang: lang, esc: esc, parse: parse, child: child, text: text,
                     queryXml: queryXml, timeText: timeText, ext: ext, actionTexts: actionTexts,
                     detailSummary: detailSummary};
})();
