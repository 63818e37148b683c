// Put into every page of the browser, in the page's own world, as each document
// of the main frame is created: it counts the document's own requests in flight
// (fetch, XMLHttpRequest, and scripts and frames the document adds), which the
// engine does not tell the program the end of, so that the adapter reads a page
// only once they have gone quiet. An open WebSocket is no request in flight.
//
// The adapter asks through window.__orvantaRequests(): [requests in flight, ms
// since the last began or ended after the document's load event, or -1 when none
// did]. Requests the document made while it loaded and that ended before its
// load event make no quiet time to wait for: the page is done with them.
(function () {
    'use strict';
    if (Object.prototype.hasOwnProperty.call(window, '__orvantaRequests'))
        return;
    var clock = performance.now.bind(performance);
    var inFlight = 0;
    var loaded = false;
    var last = -1;

    function touched() {
        if (loaded)
            last = clock();
    }
    function begin() {
        ++inFlight;
        touched();
        var ended = false;
        return function () {
            if (ended)
                return;
            ended = true;
            --inFlight;
            touched();
        };
    }
    window.addEventListener('load', function () { loaded = true; }, true);

    var pageFetch = window.fetch;
    if (typeof pageFetch === 'function') {
        window.fetch = function () {
            var end = begin();
            try {
                var answer = pageFetch.apply(this, arguments);
                answer.then(end, end);
                return answer;
            } catch (error) {
                end();
                throw error;
            }
        };
    }

    var send = XMLHttpRequest.prototype.send;
    XMLHttpRequest.prototype.send = function () {
        var end = begin();
        this.addEventListener('loadend', end);
        try {
            return send.apply(this, arguments);
        } catch (error) {
            end();
            throw error;
        }
    };

    // Scripts and frames added after the load event load on their own: each is
    // in flight until it has loaded or failed.
    new MutationObserver(function (records) {
        if (!loaded)
            return;
        for (var i = 0; i < records.length; ++i) {
            var nodes = records[i].addedNodes;
            for (var j = 0; j < nodes.length; ++j) {
                var node = nodes[j];
                if ((node instanceof HTMLScriptElement && node.src)
                    || node instanceof HTMLIFrameElement) {
                    var end = begin();
                    node.addEventListener('load', end);
                    node.addEventListener('error', end);
                }
            }
        }
    }).observe(document, {childList: true, subtree: true});

    Object.defineProperty(window, '__orvantaRequests', {
        value: function () {
            return [inFlight, last < 0 ? -1 : Math.round(clock() - last)];
        }
    });
})();
