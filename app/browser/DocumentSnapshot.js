// The one script the browser adapter runs on the page, in its own script world,
// after every completed load and for a fresh look at the page shown. It returns
// one JSON text describing the document (see core/DocumentSnapshot.h).
//
// The text is a function expression: the adapter calls it with true to take the
// root's markup too, with false to leave rootOuterHTML empty (a page read
// through its forms alone, where serialising the markup is wasted work).
//
// Page markup can shadow DOM properties by name (a form field named "elements" or
// "name", an <img name="forms"> on the document), so every read goes through the
// prototype's own getter instead of the property on the object.
(function (withMarkup) {
    'use strict';

    function getter(proto, name) {
        return Object.getOwnPropertyDescriptor(proto, name).get;
    }
    var documentURL = getter(Document.prototype, 'URL');
    var baseURI = getter(Node.prototype, 'baseURI');
    var documentBody = getter(Document.prototype, 'body');
    var documentForms = getter(Document.prototype, 'forms');
    var documentReadyState = getter(Document.prototype, 'readyState');
    var parentElement = getter(Node.prototype, 'parentElement');
    var outerHTML = getter(Element.prototype, 'outerHTML');
    var tagName = getter(Element.prototype, 'tagName');
    var getAttribute = Element.prototype.getAttribute;
    var setAttribute = Element.prototype.setAttribute;
    var cloneNode = Node.prototype.cloneNode;
    var getElementsByTagName = Element.prototype.getElementsByTagName;
    var anchorHref = getter(HTMLAnchorElement.prototype, 'href');
    var formElements = getter(HTMLFormElement.prototype, 'elements');
    var createElement = Document.prototype.createElement;
    var inputValue = getter(HTMLInputElement.prototype, 'value');

    function text(value) {
        return value === undefined || value === null ? '' : String(value);
    }
    function attribute(element, name) {
        return text(getAttribute.call(element, name));
    }

    // The markup with each anchor's link written as the address a click would
    // load, taken from a copy so that the page itself is left as it is.
    function rootMarkup() {
        var body = documentBody.call(document);
        var root = body ? parentElement.call(body) : null;
        if (!root)
            return '';
        var live = getElementsByTagName.call(root, 'a');
        // The copy is needed only where some link is written otherwise than as
        // the address it loads; else the page's own markup says the same.
        var rewrite = false;
        for (var j = 0; j < live.length && !rewrite; ++j) {
            var written = live[j] instanceof HTMLAnchorElement ? getAttribute.call(live[j], 'href') : null;
            rewrite = written !== null && written !== anchorHref.call(live[j]);
        }
        if (!rewrite)
            return outerHTML.call(root);
        var copy = cloneNode.call(root, true);
        var copied = getElementsByTagName.call(copy, 'a');
        for (var i = 0; i < live.length && i < copied.length; ++i) {
            if (live[i] instanceof HTMLAnchorElement && getAttribute.call(live[i], 'href') !== null)
                setAttribute.call(copied[i], 'href', anchorHref.call(live[i]));
        }
        return outerHTML.call(copy);
    }

    // The engine rewrites the value of some input types before a script sees it
    // (a number field sent as "1,980" reads as empty, an email field is trimmed,
    // a colour field reads "#000000"). Where the value is still what the engine
    // makes of the value attribute (a detached input of the same type given that
    // attribute shows it), nobody changed the field: the attribute's text is what
    // the page sent. Otherwise (no attribute, or the page or the user changed the
    // field) the current value is taken.
    function sentValue(field) {
        var current = text(inputValue.call(field));
        var sent = getAttribute.call(field, 'value');
        if (sent === null || current === sent)
            return current;
        var probe = createElement.call(document, 'input');
        var type = getAttribute.call(field, 'type');
        if (type !== null)
            setAttribute.call(probe, 'type', type);
        setAttribute.call(probe, 'value', sent);
        return text(inputValue.call(probe)) === current ? sent : current;
    }

    function element(field) {
        var tag = text(tagName.call(field));
        var value = '';
        if (tag === 'INPUT' && field instanceof HTMLInputElement && text(field.type) !== 'file')
            value = sentValue(field);
        else if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA'
                 || tag === 'BUTTON' || tag === 'OUTPUT')
            value = text(field.value);
        return {
            name: attribute(field, 'name'),
            id: attribute(field, 'id'),
            tagName: tag,
            type: tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA'
                  || tag === 'BUTTON' || tag === 'OUTPUT' || tag === 'FIELDSET'
                ? text(field.type).toLowerCase() : '',
            value: value,
            checked: tag === 'INPUT' ? field.checked === true : false
        };
    }

    function form(formElement) {
        var fields = formElements.call(formElement);
        var elements = [];
        for (var i = 0; i < fields.length; ++i)
            elements.push(element(fields[i]));
        return {
            name: attribute(formElement, 'name'),
            id: attribute(formElement, 'id'),
            elements: elements
        };
    }

    var isHTML = document instanceof HTMLDocument;
    var result = {
        URL: text(documentURL.call(document)),
        BaseURL: text(baseURI.call(document)),
        isHTML: isHTML,
        // 'loading' or 'interactive': the document is not whole yet, or its
        // deferred scripts and load handlers have not run.
        readyState: text(documentReadyState.call(document)),
        rootOuterHTML: isHTML && withMarkup ? rootMarkup() : '',
        forms: []
    };
    if (isHTML) {
        var forms = documentForms.call(document);
        for (var i = 0; i < forms.length; ++i)
            result.forms.push(form(forms[i]));
    }
    return JSON.stringify(result);
})
