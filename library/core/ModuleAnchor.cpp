// The library module is lumacore_static linked whole; nothing else lives here.
